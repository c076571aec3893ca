#pragma once
// Whether a report list's columns show their texts whole, through the toolkit's geometry: a
// column is at least as wide as its header text and as each of its values (in column 0 after
// the rows' small image), with the few pixels the control keeps at the text's sides.

#include <gtest/gtest.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>

namespace qr::gui_test {

// The room a list keeps beside a cell's text.
inline constexpr int cell_text_room = 8;

inline void expect_list_columns_fit(const wxListCtrl& list, const std::string& what) {
  int image_width = 0, image_height = 0;
  if (wxImageList* images = list.GetImageList(wxIMAGE_LIST_SMALL);
      images != nullptr && images->GetImageCount() > 0)
    images->GetSize(0, image_width, image_height);
  for (int column = 0; column < list.GetColumnCount(); ++column) {
    wxListItem header;
    header.SetMask(wxLIST_MASK_TEXT);
    list.GetColumn(column, header);
    const int width = list.GetColumnWidth(column);
    EXPECT_GE(width, list.GetTextExtent(header.GetText()).x + cell_text_room)
        << what << ": header \"" << header.GetText() << "\"";
    for (long row = 0; row < list.GetItemCount(); ++row) {
      const wxString text = list.GetItemText(row, column);
      EXPECT_GE(width, (column == 0 ? image_width : 0) + list.GetTextExtent(text).x +
                           cell_text_room)
          << what << ": \"" << text << "\" in \"" << header.GetText() << "\"";
    }
  }
}

}  // namespace qr::gui_test
