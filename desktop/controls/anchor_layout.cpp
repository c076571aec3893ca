#include "desktop/controls/anchor_layout.h"

#include <algorithm>

namespace qr::desktop {

void anchor_layout::add(int id, const anchor_factors& factors, const anchor_rect& place) {
  auto found = std::find_if(entries_.begin(), entries_.end(),
                            [id](const entry& e) { return e.id == id; });
  if (found != entries_.end()) {
    found->factors.left += factors.left;
    found->factors.top += factors.top;
    found->factors.right += factors.right;
    found->factors.bottom += factors.bottom;
    return;
  }
  entries_.push_back({id, factors, place});
}

bool anchor_layout::has(int id) const {
  return std::any_of(entries_.begin(), entries_.end(), [id](const entry& e) { return e.id == id; });
}

void anchor_layout::snapshot(int width, int height) {
  last_width_ = min_width_ = width;
  last_height_ = min_height_ = height;
}

std::vector<anchor_move> anchor_layout::arrange(int width, int height) {
  // The snapshot is the form's least size: below it the controls stay where it had them (a
  // book control sizes its page to a few pixels before the frame is laid out, and a control
  // given a negative size is refused by the window system).
  width = std::max(width, min_width_);
  height = std::max(height, min_height_);
  std::vector<anchor_move> moves;
  const float dw = float(width - last_width_), dh = float(height - last_height_);
  last_width_ = width;
  last_height_ = height;
  for (entry& e : entries_) {
    const anchor_rect now{e.place.left + dw * e.factors.left, e.place.top + dh * e.factors.top,
                          e.place.right + dw * e.factors.right,
                          e.place.bottom + dh * e.factors.bottom};
    if (now.left == e.place.left && now.top == e.place.top && now.right == e.place.right &&
        now.bottom == e.place.bottom) {
      continue;
    }
    e.place = now;
    moves.push_back({e.id, int(now.left), int(now.top), int(now.right - now.left),
                     int(now.bottom - now.top)});
  }
  return moves;
}

}  // namespace qr::desktop
