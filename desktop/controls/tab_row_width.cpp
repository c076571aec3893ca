#include "desktop/controls/tab_row_width.h"

#include <algorithm>

#include <wx/bookctrl.h>

namespace qr::desktop {
namespace {

// What a tab adds to its caption in the GTK theme (padding, borders and the label box's
// spacing), and what the row adds at its ends, in pixels at 96 dpi; generous, because a tab
// cut off costs more than a few pixels of sheet.
constexpr int tab_padding = 40;
constexpr int row_margin = 24;

}  // namespace

void fit_tab_row(wxBookCtrlBase& book) {
  int row = book.FromDIP(row_margin);
  for (size_t i = 0; i < book.GetPageCount(); ++i)
    row += book.GetTextExtent(book.GetPageText(i)).x + book.FromDIP(tab_padding);
  const wxSize least = book.GetMinSize();
  book.SetMinSize(wxSize(std::max(least.x, row), least.y));
}

}  // namespace qr::desktop
