#pragma once
// Columns wide enough for what they show, so no header or value ends in "..." at the list's
// first size. Called after the rows are filled.

#include <vector>

class wxListCtrl;

namespace qr::desktop {

// What a column adds to its header text at either side (the header's margins and sort mark),
// in pixels at 96 dpi.
inline constexpr int column_text_margin = 24;

// What a report list's cell adds to its value at either side, in pixels at 96 dpi: less than
// the header needs, so a column whose values are wider than its header (a time, a type) does
// not take the sort mark's room again and the four columns of a file list fit its pane. The
// first column's values, drawn after the row's image and its margins, keep the header's room.
inline constexpr int cell_text_margin = 12;

// Widens the columns of a report list to their header texts and values (in column 0 after the
// rows' small image); a column keeps the width it was given unless its texts need more. A
// virtual list is measured over its first `rows_measured` rows (it can hold hundreds of
// thousands).
void fit_list_columns(wxListCtrl& list, long rows_measured = 2000);

// The least width of a list's first column (the names) where the list is too narrow for all
// its columns, in pixels at 96 dpi.
inline constexpr int least_name_width = 120;

// Gives each column of a report list just the width its header text and values need, narrower
// as well as wider: a list whose rows change with the folder shown keeps its last column in
// sight instead of the widths a longer folder once asked for. The first column (the names) is
// bounded by name_column_room: a very long name ends in "..." instead of pushing the size,
// type and time out of sight.
void size_list_columns(wxListCtrl& list, long rows_measured = 2000);

// What the rows' visible width leaves the first column beside the other columns' `widths`
// (widths[0] is the first column's own and is not counted), at least least_name_width.
int name_column_room(const wxListCtrl& list, const std::vector<int>& widths);

}  // namespace qr::desktop
