#include "monitor/about_dialog.h"

#include "desktop/app/about_texts.h"
#include "desktop/controls/about_box.h"
#include "monitor/monitor_texts.h"

namespace qr::monitor::about_dialog {
namespace {

wxDialog* open_box = nullptr;

}  // namespace

void open() {
  if (open_box) open_box->Destroy();
  auto* box = new desktop::about_box(nullptr, wxString::FromUTF8(app_title),
                                     wxString::FromUTF8(desktop::about_product_text(app_title)),
                                     wxString::FromUTF8(desktop::about_legal_notice),
                                     desktop::program_picture(),
                                     wxCAPTION | wxCLOSE_BOX | wxSTAY_ON_TOP);
  // Modeless: OK, Escape and the window's close all just destroy the box.
  box->Bind(
      wxEVT_BUTTON, [box](wxCommandEvent&) { box->Destroy(); }, wxID_OK);
  box->Bind(wxEVT_CLOSE_WINDOW, [box](wxCloseEvent&) { box->Destroy(); });
  box->Bind(wxEVT_DESTROY, [box](wxWindowDestroyEvent& e) {
    e.Skip();
    if (open_box == box) open_box = nullptr;
  });
  box->Centre();
  open_box = box;
  box->Show();
  box->Raise();
}

}  // namespace qr::monitor::about_dialog
