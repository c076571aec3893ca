#include "desktop/controls/list_column_fit.h"

#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/settings.h>

#include <algorithm>
#include <functional>
#include <vector>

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
  std::vector<int> widths;
  measure_columns(list, rows_measured, [&widths](int, int needed) { widths.push_back(needed); });
  if (!widths.empty()) widths.front() = std::min(widths.front(), name_column_room(list, widths));
  for (int column = 0; column < int(widths.size()); ++column)
    if (widths[size_t(column)] != list.GetColumnWidth(column))
      list.SetColumnWidth(column, widths[size_t(column)]);
}

int name_column_room(const wxListCtrl& list, const std::vector<int>& widths) {
  // The rows' window is the list's tallest child (the header is the other); its width less a
  // vertical scroll bar, which more rows may bring.
  const wxWindow* rows = &list;
  for (const wxWindow* child : list.GetChildren())
    if (rows == &list || child->GetSize().y > rows->GetSize().y) rows = child;
  int room = rows->GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, &list);
  for (size_t column = 1; column < widths.size(); ++column) room -= widths[column];
  const int least = list.FromDIP(least_name_width);
  return std::max(room, least);
}

}  // namespace qr::desktop
