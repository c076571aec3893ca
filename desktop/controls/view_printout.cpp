#include "desktop/controls/view_printout.h"

#include <dlfcn.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/filesys.h>
#include <wx/gtk/print.h>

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

// The GTK print settings' key for the output file, and their accessors, looked up in the
// running toolkit: its headers are not part of the build, and wx offers no access to the key.
constexpr const char* output_uri_key = "output-uri";
using settings_set = void (*)(GtkPrintSettings*, const char*, const char*);
using settings_get = const char* (*)(GtkPrintSettings*, const char*);

GtkPrintSettings* settings_of(wxPrintData& data) {
  auto* native = dynamic_cast<wxGtkPrintNativeData*>(data.GetNativeData());
  return native ? native->GetPrintConfig() : nullptr;
}

}  // namespace

void offer_print_file(wxPrintData& data, const std::string& file) {
  GtkPrintSettings* settings = settings_of(data);
  const auto set = reinterpret_cast<settings_set>(::dlsym(RTLD_DEFAULT, "gtk_print_settings_set"));
  if (!settings || !set || file.empty()) return;
  set(settings, output_uri_key,
      wxFileSystem::FileNameToURL(wxFileName(wxString::FromUTF8(file))).utf8_str());
}

std::string print_file(wxPrintData& data) {
  GtkPrintSettings* settings = settings_of(data);
  const auto get = reinterpret_cast<settings_get>(::dlsym(RTLD_DEFAULT, "gtk_print_settings_get"));
  const char* uri = settings && get ? get(settings, output_uri_key) : nullptr;
  if (!uri) return {};
  return wxFileSystem::URLToFileName(wxString::FromUTF8(uri)).GetFullPath().utf8_string();
}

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
