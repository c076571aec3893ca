/*
 * Sorts row indexes, not the entries themselves, so the caller's list stays as it is. A header
 * click updates column and direction, and ordered_rows applies them with a stable sort.
 */
#include "desktop/backup/file_list_order.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "desktop/app/size_text.h"
#include "desktop/backup/file_types.h"

namespace qr::desktop {
namespace {

// Folds only the letters A to Z, so other bytes, such as those of UTF-8 characters, are compared
// unchanged.
std::string folded(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// <0, 0 or >0 as `a` goes before, with or after `b` in the column, ascending.
int compare_in(int column, const folder_entry& a, const folder_entry& b) {
  switch (column) {
    case size_column: {
      // As the list shows sizes: in whole kilobytes.
      const uint64_t x = list_kilobytes(a.size), y = list_kilobytes(b.size);
      return x < y ? -1 : x > y ? 1 : 0;
    }
    case type_column:
      return folded(file_type_name(a.name, a.folder)).compare(folded(file_type_name(b.name, b.folder)));
    case modified_column: return a.written < b.written ? -1 : a.written > b.written ? 1 : 0;
    default: {
      // Names that differ only in case are settled by their exact bytes: "A.txt" goes before
      // "a.txt".
      const int c = folded(a.name).compare(folded(b.name));
      return c != 0 ? c : a.name.compare(b.name);
    }
  }
}

}  // namespace

void list_order::clicked(int clicked_column) {
  if (clicked_column == column) {
    direction = direction == 1 ? 0 : 1;
  } else {
    column = clicked_column;
    direction = 1;
  }
}

std::vector<size_t> ordered_rows(const std::vector<folder_entry>& entries,
                                 const list_order& order) {
  std::vector<size_t> rows(entries.size());
  std::iota(rows.begin(), rows.end(), size_t{0});
  if (order.column < 0) return rows;
  const bool ascending = order.direction != 0;
  std::stable_sort(rows.begin(), rows.end(), [&](size_t i, size_t j) {
    const folder_entry& a = entries[i];
    const folder_entry& b = entries[j];
    // Ascending, the folder of the pair goes first; descending, the file does.
    if (a.folder != b.folder) return a.folder == ascending;
    // Folders have no size: they keep their order while the size column sorts.
    if (a.folder && order.column == size_column) return false;
    const int c = compare_in(order.column, a, b);
    // Descending tests for greater instead of negating the ascending test, so equal rows give
    // false both ways, as the sort requires, and keep their order.
    return ascending ? c < 0 : c > 0;
  });
  return rows;
}

}  // namespace qr::desktop
