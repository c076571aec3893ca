#include "desktop/controls/view_printout.h"

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>

namespace qr::desktop {
namespace {

// The view's client area as the screen shows it now.
wxBitmap picture_of(wxWindow* view) {
  const wxSize size = view->GetClientSize();
  if (size.x <= 0 || size.y <= 0) return {};
  wxBitmap picture(size);
  wxMemoryDC into(picture);
  into.SetBackground(*wxWHITE_BRUSH);
  into.Clear();
  wxScreenDC screen;
  const wxPoint origin = view->ClientToScreen(wxPoint(0, 0));
  into.Blit(0, 0, size.x, size.y, &screen, origin.x, origin.y);
  into.SelectObject(wxNullBitmap);
  return picture;
}

}  // namespace

view_printout::view_printout(wxWindow* view, const wxString& title)
    : wxPrintout(title), picture_(picture_of(view)) {}

bool view_printout::OnPrintPage(int page) {
  wxDC* dc = GetDC();
  if (page != 1 || dc == nullptr) return false;
  if (!picture_.IsOk()) return true;
  FitThisSizeToPage(picture_.GetSize());
  dc->DrawBitmap(picture_, 0, 0);
  return true;
}

void view_printout::GetPageInfo(int* min_page, int* max_page, int* from_page, int* to_page) {
  *min_page = *max_page = *from_page = *to_page = 1;
}

}  // namespace qr::desktop
