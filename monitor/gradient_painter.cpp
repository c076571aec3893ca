#include "monitor/gradient_painter.h"

#include <algorithm>
#include <cstdlib>

namespace qr::monitor {
namespace {

int channel_step(uint8_t a, uint8_t z, int k, int n) {
  // Truncated toward zero, as integer division does.
  return int(a) + k * (int(z) - int(a)) / n;
}

}  // namespace

std::vector<gradient_band> segment_bands(rgb a, rgb z, int n, int budget, int start, int end) {
  std::vector<gradient_band> out;
  if (n <= 0) return out;
  int count = std::max({std::abs(int(z.r) - int(a.r)), std::abs(int(z.g) - int(a.g)),
                        std::abs(int(z.b) - int(a.b))});
  count = std::max(std::min({count, n, budget}), 1);
  for (int k = 0; k < count; ++k) {
    const int from = int(int64_t(k) * n / count);
    const int to = k + 1 == count ? n : int(int64_t(k + 1) * n / count);
    const int width = std::min(to, end) - std::max(from, start);
    if (width <= 0) continue;
    out.push_back({{uint8_t(channel_step(a.r, z.r, k, count)),
                    uint8_t(channel_step(a.g, z.g, k, count)),
                    uint8_t(channel_step(a.b, z.b, k, count))},
                   width});
  }
  return out;
}

void gradient_painter::set_colours(std::vector<rgb> colours) {
  colours_ = std::move(colours);
  stops_.assign(colours_.size() > 1 ? colours_.size() - 1 : 0,
                colours_.size() > 1 ? 100.0 / double(colours_.size() - 1) : 0.0);
}

std::vector<gradient_band> gradient_painter::bands(int length, int start, int end,
                                                   int budget) const {
  std::vector<gradient_band> out;
  if (end == -1) end = length;
  end = std::min(end, length);
  start = std::max(start, 0);
  if (colours_.empty() || start >= end) return out;
  if (stops_.empty()) {  // one colour: one band
    out.push_back({colours_.front(), end - start});
    return out;
  }
  const int segment_budget = std::max(budget / int(stops_.size()), 1);
  double covered = 0;
  int from = 0;
  for (size_t i = 0; i < stops_.size() && from < end; ++i) {
    covered += stops_[i];
    const int to = i + 1 == stops_.size() ? length : int(double(length) * covered / 100.0);
    if (to > start) {
      auto part = segment_bands(colours_[i], colours_[i + 1], to - from, segment_budget,
                                start - from, end - from);
      out.insert(out.end(), part.begin(), part.end());
    }
    from = to;
  }
  return out;
}

void gradient_painter::draw(pixel_image& image, int left, int top, int right, int bottom,
                            int start, int end, display_colours display) const {
  if (colours_.empty()) return;
  if (!display.palette && display.bits_per_pixel < 8) {
    image.fill(left, top, right, bottom, colours_.front());
    return;
  }
  const bool vertical =
      direction_ == gradient_direction::bottom || direction_ == gradient_direction::top;
  const int length = vertical ? bottom - top : right - left;
  if (end == -1) end = length;
  int at = std::max(start, 0);
  for (const gradient_band& band :
       bands(length, start, end, display.palette ? palette_colours : unlimited_colours)) {
    const int from = at, to = at + band.width;
    switch (direction_) {
      case gradient_direction::left:
        image.fill(left + from, top, left + to, bottom, band.colour);
        break;
      case gradient_direction::right:
        image.fill(right - to, top, right - from, bottom, band.colour);
        break;
      case gradient_direction::bottom:
        image.fill(left, bottom - to, right, bottom - from, band.colour);
        break;
      case gradient_direction::top:
        image.fill(left, top + from, right, top + to, band.colour);
        break;
    }
    at = to;
  }
}

}  // namespace qr::monitor
