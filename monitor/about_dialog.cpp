#include "monitor/about_dialog.h"

#include <string>

#include <wx/button.h>
#include <wx/font.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "monitor/monitor_texts.h"

namespace qr::monitor {
namespace {

about_dialog* open_box = nullptr;

// Room for the legal notice to wrap: about the width of the product block's longest line.
constexpr int text_width = 360;

}  // namespace

about_dialog::about_dialog()
    : wxDialog(nullptr, wxID_ANY, wxString::FromUTF8(std::string("About ") + app_title),
               wxDefaultPosition, wxDefaultSize, wxCAPTION | wxCLOSE_BOX | wxSTAY_ON_TOP) {
  const std::string product = std::string(about_maker) + "\n" + about_web_address + "\n\n" +
                              app_title + "   " + about_version + "\n\n" + about_rights_notice;
  auto* block = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(product));
  // Arial at 15 pixels, bold, black; fontconfig gives its stand-in where Arial is missing.
  wxFont font(wxFontInfo(wxSize(0, 15)).FaceName("Arial").Bold());
  block->SetFont(font);
  block->SetForegroundColour(*wxBLACK);
  auto* legal = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(about_legal_notice));
  legal->Wrap(FromDIP(text_width));

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(block, 0, wxLEFT | wxRIGHT | wxTOP, 16);
  column->Add(legal, 0, wxALL, 16);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  column->Add(ok, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 12);
  SetSizerAndFit(column);
  ok->SetDefault();
  // Modeless: OK, Escape and the window's close all just destroy the box.
  ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Destroy(); });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
  SetEscapeId(wxID_OK);
  Centre();
}

about_dialog::~about_dialog() {
  if (open_box == this) open_box = nullptr;
}

void about_dialog::open() {
  if (open_box) open_box->Destroy();
  open_box = new about_dialog();
  open_box->Show();
  open_box->Raise();
}

}  // namespace qr::monitor
