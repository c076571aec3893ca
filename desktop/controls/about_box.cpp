/*
 * Builds the dialog in one pass in the constructor: the product and legal texts stack in one
 * column, the optional picture goes to their left, and the separator and OK button go below.
 * Nested sizers hold it all, so the final fit takes the dialog's size from the texts.
 */
#include "desktop/controls/about_box.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/font.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>

namespace qr::desktop {
namespace {

// Room for the legal notice to wrap: about the width of the product block's longest line.
constexpr int text_width = 360;

}  // namespace

wxBitmapBundle program_picture() {
  return wxArtProvider::GetBitmapBundle(wxART_HARDDISK, wxART_MESSAGE_BOX, wxSize(64, 64));
}

about_box::about_box(wxWindow* parent, const wxString& title, const wxString& product,
                     const wxString& legal, const wxBitmapBundle& picture, long style)
    : wxDialog(parent, wxID_ANY, "About " + title, wxDefaultPosition, wxDefaultSize, style) {
  auto* block = new wxStaticText(this, wxID_ANY, product);
  // Arial at 15 pixels, bold, black; fontconfig gives its stand-in where Arial is missing.
  block->SetFont(wxFont(wxFontInfo(wxSize(0, 15)).FaceName("Arial").Bold()));
  block->SetForegroundColour(*wxBLACK);
  product_ = block;
  auto* notice = new wxStaticText(this, wxID_ANY, legal);
  // Wraps before the sizer is fitted; otherwise the dialog would be as wide as the notice's
  // longest line.
  notice->Wrap(FromDIP(text_width));

  const int edge = FromDIP(12);
  auto* texts = new wxBoxSizer(wxVERTICAL);
  texts->Add(block);
  texts->Add(notice, 0, wxTOP, edge);
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  // Without a valid picture neither the control nor its gap is added, so the texts start at the
  // left edge.
  if (picture.IsOk()) top->Add(new wxStaticBitmap(this, wxID_ANY, picture), 0, wxRIGHT, edge);
  top->Add(texts, 1);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(top, 0, wxALL, edge);
  column->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, edge);
  auto* buttons = new wxStdDialogButtonSizer;
  auto* ok = new wxButton(this, wxID_OK, "OK");
  buttons->AddButton(ok);
  buttons->Realize();
  column->Add(buttons, 0, wxEXPAND | wxALL, edge);
  SetSizerAndFit(column);
  ok->SetDefault();
  // Esc and the close box act as OK, the dialog's one button.
  SetEscapeId(wxID_OK);
  CentreOnParent();
}

}  // namespace qr::desktop
