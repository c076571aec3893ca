#include "desktop/controls/list_column_fit.h"

#include <algorithm>
#include <functional>

#include <wx/imaglist.h>
#include <wx/listctrl.h>

namespace qr::desktop {

namespace {

// Calls `apply` with each column and the width its header text and values need.
void measure_columns(wxListCtrl& list, long rows_measured,
                     const std::function<void(int column, int needed)>& apply) {
  const int header_margin = list.FromDIP(column_text_margin);
  const int cell_margin = list.FromDIP(cell_text_margin);
  // The list's image size, whether or not the images are made yet (a list may make them as
  // its rows are drawn).
  const wxImageList* images = list.GetImageList(wxIMAGE_LIST_SMALL);
  const int image_width = images != nullptr ? images->GetSize().x : 0;
  const long rows = std::min(long(list.GetItemCount()), rows_measured);
  for (int column = 0; column < list.GetColumnCount(); ++column) {
    wxListItem header;
    header.SetMask(wxLIST_MASK_TEXT);
    list.GetColumn(column, header);
    int width = list.GetTextExtent(header.GetText()).x + header_margin;
    const int before = column == 0 ? image_width : 0;
    const int after = column == 0 ? header_margin : cell_margin;
    for (long row = 0; row < rows; ++row)
      width = std::max(width, before + list.GetTextExtent(list.GetItemText(row, column)).x + after);
    apply(column, width);
  }
}

}  // namespace

void fit_list_columns(wxListCtrl& list, long rows_measured) {
  measure_columns(list, rows_measured, [&list](int column, int needed) {
    if (needed > list.GetColumnWidth(column)) list.SetColumnWidth(column, needed);
  });
}

void size_list_columns(wxListCtrl& list, long rows_measured) {
  measure_columns(list, rows_measured, [&list](int column, int needed) {
    if (needed != list.GetColumnWidth(column)) list.SetColumnWidth(column, needed);
  });
}

}  // namespace qr::desktop
