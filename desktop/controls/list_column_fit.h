#pragma once
// Columns wide enough for what they show: a column keeps the width it was given unless its
// header text or its widest value needs more, so no header or value ends in "..." at the
// list's first size. Called after the rows are filled.

class wxListCtrl;

namespace qr::desktop {

// What a column adds to its text at either side (the cell's margins, the header's sort mark),
// in pixels at 96 dpi.
inline constexpr int column_text_margin = 24;

// Widens the columns of a report list to their header texts and values (in column 0 after the
// rows' small image). A virtual list is measured over its first `rows_measured` rows (it can
// hold hundreds of thousands).
void fit_list_columns(wxListCtrl& list, long rows_measured = 2000);

}  // namespace qr::desktop
