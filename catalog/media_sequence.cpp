#include "catalog/media_sequence.h"

#include <charconv>

namespace qr::catalog {
namespace {

// The whole of `text` as a decimal int (an optional minus sign, then digits only).
bool whole_number(std::string_view text, int& out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, out);
  return error == std::errc() && stop == end;
}

}  // namespace

std::string media_sequence_entry(int position, int medium) {
  return std::to_string(position) + ',' + std::to_string(medium) + ';';
}

bool find_medium(std::string_view list, int position, int& medium) {
  while (!list.empty()) {
    const size_t end = list.find(';');
    const std::string_view entry = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    const size_t comma = entry.find(',');
    int listed = 0, number = 0;
    if (comma == std::string_view::npos || !whole_number(entry.substr(0, comma), listed) ||
        !whole_number(entry.substr(comma + 1), number) || listed != position)
      continue;
    medium = number;
    return true;
  }
  return false;
}

}  // namespace qr::catalog
