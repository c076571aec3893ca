#pragma once
// The order of tree-list rows when a column is sorted: rows with children first (in either
// direction), then by the column's text, numbers inside texts compared as numbers, so that
// "Set 9" comes before "Set 10".

#include <string_view>

namespace qr::desktop {

struct row_key {
  std::wstring_view text;  // the sorted column's text
  bool has_children = false;
};

// <0 when a comes first, >0 when b comes first, 0 when they tie.
int compare_rows(const row_key& a, const row_key& b, bool ascending, bool folders_first = true);

// Step 2 of the order alone: the texts, ascending.
int compare_column_texts(std::wstring_view a, std::wstring_view b);

}  // namespace qr::desktop
