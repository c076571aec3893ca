#include "desktop/controls/list_column_fit.h"

#include <algorithm>

#include <wx/imaglist.h>
#include <wx/listctrl.h>

namespace qr::desktop {

void fit_list_columns(wxListCtrl& list, long rows_measured) {
  const int margin = list.FromDIP(column_text_margin);
  int image_width = 0, image_height = 0;
  if (wxImageList* images = list.GetImageList(wxIMAGE_LIST_SMALL);
      images != nullptr && images->GetImageCount() > 0)
    images->GetSize(0, image_width, image_height);
  const long rows = std::min(long(list.GetItemCount()), rows_measured);
  for (int column = 0; column < list.GetColumnCount(); ++column) {
    wxListItem header;
    header.SetMask(wxLIST_MASK_TEXT);
    list.GetColumn(column, header);
    int width = list.GetTextExtent(header.GetText()).x + margin;
    const int before = column == 0 ? image_width : 0;
    for (long row = 0; row < rows; ++row)
      width = std::max(width, before + list.GetTextExtent(list.GetItemText(row, column)).x + margin);
    if (width > list.GetColumnWidth(column)) list.SetColumnWidth(column, width);
  }
}

}  // namespace qr::desktop
