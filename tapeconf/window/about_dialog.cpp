#include "tapeconf/window/about_dialog.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace qr::tapeconf_ui {

about_dialog::about_dialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, about_caption) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticBitmap(this, wxID_ANY,
                              wxArtProvider::GetBitmapBundle(wxART_INFORMATION, wxART_MESSAGE_BOX)),
           0, wxRIGHT, FromDIP(12));
  row->Add(new wxStaticText(this, id_about_version, about_version_line), 0,
           wxALIGN_CENTER_VERTICAL);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(row, 0, wxALL, FromDIP(12));
  auto* buttons = new wxStdDialogButtonSizer();
  buttons->AddButton(new wxButton(this, wxID_OK, "OK"));
  buttons->Realize();
  column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(12));
  SetSizerAndFit(column);
  CentreOnParent();
}

}  // namespace qr::tapeconf_ui
