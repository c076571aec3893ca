/*
 * Finds the n-th separated segment of a row's joined text by scanning from the front, and reads or
 * replaces it in place; both public functions share that search.
 */
#include "desktop/controls/column_text.h"

namespace qr::desktop {

namespace {

// The start of segment n and its length; npos as start when the text has fewer segments.
std::pair<size_t, size_t> find_segment(std::wstring_view joined, size_t column) {
  // Even an empty text has one empty segment, so column 0 is found in any text.
  size_t start = 0;
  for (size_t n = 0; n < column; ++n) {
    const size_t next = joined.find(column_separator, start);
    if (next == std::wstring_view::npos) return {std::wstring_view::npos, 0};
    start = next + 1;
  }
  const size_t end = joined.find(column_separator, start);
  return {start, (end == std::wstring_view::npos ? joined.size() : end) - start};
}

}  // namespace

std::wstring column_text(std::wstring_view joined, size_t column) {
  const auto [start, length] = find_segment(joined, column);
  if (start == std::wstring_view::npos) return {};
  return std::wstring(joined.substr(start, length));
}

void set_column_text(std::wstring& joined, size_t column, std::wstring_view text) {
  const auto [start, length] = find_segment(joined, column);
  if (start != std::wstring_view::npos) {
    joined.replace(start, length, text);
    return;
  }
  size_t segments = 1;
  for (wchar_t c : joined) segments += c == column_separator;
  // Text "a" has one segment; for column 3 it gets 3 + 1 - 1 = 3 separators, and the new text then
  // lands in segment 3.
  joined.append(column + 1 - segments, column_separator);
  joined.append(text);
}

}  // namespace qr::desktop
