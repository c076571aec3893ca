#include "desktop/controls/tab_row_width.h"

#include <dlfcn.h>
#include <wx/bookctrl.h>

#include <algorithm>

namespace qr::desktop {
namespace {

// What a tab adds to its caption in the GTK theme (padding, borders and the label box's
// spacing), and what the row adds at its ends, in pixels at 96 dpi: the estimate where the
// toolkit cannot be asked.
constexpr int tab_padding = 40;
constexpr int row_margin = 24;

int estimated_row(const wxBookCtrlBase& book) {
  int row = book.FromDIP(row_margin);
  for (size_t i = 0; i < book.GetPageCount(); ++i)
    row += book.GetTextExtent(book.GetPageText(i)).x + book.FromDIP(tab_padding);
  return row;
}

// The row as GTK lays it out in its theme: the least width of the notebook while it may not
// scroll its tabs (GTK then asks room for every tab). 0 where the toolkit's functions are not
// there (the program is built against wx alone, without the toolkit's headers).
int toolkit_row(wxBookCtrlBase& book) {
#ifdef __WXGTK__
  using get_fn = int (*)(void*);
  using set_fn = void (*)(void*, int);
  using width_fn = void (*)(void*, int*, int*);
  static const auto get_scrollable =
      reinterpret_cast<get_fn>(::dlsym(RTLD_DEFAULT, "gtk_notebook_get_scrollable"));
  static const auto set_scrollable =
      reinterpret_cast<set_fn>(::dlsym(RTLD_DEFAULT, "gtk_notebook_set_scrollable"));
  static const auto preferred_width =
      reinterpret_cast<width_fn>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_preferred_width"));
  if (get_scrollable == nullptr || set_scrollable == nullptr || preferred_width == nullptr)
    return 0;
  void* notebook = book.GetHandle();
  const int scrolls = get_scrollable(notebook);
  set_scrollable(notebook, 0);
  int least = 0, natural = 0;
  preferred_width(notebook, &least, &natural);
  set_scrollable(notebook, scrolls);
  return least;
#else
  (void)book;
  return 0;
#endif
}

}  // namespace

void fit_tab_row(wxBookCtrlBase& book) {
  const int asked = toolkit_row(book);
  const int row = asked > 0 ? asked : estimated_row(book);
  // A least width set on a window stands in for its best width: the pages' own width is kept
  // in it, or a page narrower than its rows cuts their text and GTK is asked to squeeze its
  // buttons below their least size.
  const wxSize least = book.GetMinSize();
  book.SetMinSize(wxSize(std::max({least.x, row, book.GetBestSize().x}), least.y));
}

}  // namespace qr::desktop
