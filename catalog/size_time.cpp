#include "catalog/size_time.h"

#include <charconv>

namespace qr::catalog {
namespace {

constexpr std::string_view size_opening = "<file size=\"";
constexpr std::string_view time_marker = "\" time=\"";
constexpr std::string_view time_closing = "\">";

// Plain decimal digits (no sign, no blanks) that fit `out`.
template <typename T>
bool read_digits(std::string_view text, T& out) {
  if (text.empty()) return false;
  T value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  out = value;
  return true;
}

}  // namespace

size_and_time parse_size_time(std::string_view fragment) {
  size_and_time out;
  if (!fragment.starts_with(size_opening)) return out;
  fragment.remove_prefix(size_opening.size());
  const size_t marker = fragment.find(time_marker);
  if (marker == std::string_view::npos) return out;
  const bool size_read = read_digits(fragment.substr(0, marker), out.size);
  fragment.remove_prefix(marker + time_marker.size());
  const size_t closing = fragment.find(time_closing);
  if (closing == std::string_view::npos) return out;
  const bool time_read = read_digits(fragment.substr(0, closing), out.time);
  out.complete = size_read && time_read;
  return out;
}

uint32_t parse_time_text(std::string_view text) {
  uint32_t value = 0;
  return read_digits(text, value) ? value : 0;
}

}  // namespace qr::catalog
