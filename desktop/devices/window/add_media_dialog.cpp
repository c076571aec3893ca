/*
 * Asks for the name of a new medium and lets OK through only when accept() finds one. The
 * constructor builds the field and buttons and routes OK to accept(); the caller reads name()
 * after the dialog ends with wxID_OK.
 */
#include "desktop/devices/window/add_media_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "desktop/controls/window_spacing.h"
#include "desktop/devices/window/device_message.h"

namespace qr::desktop::devices {

add_media_dialog::add_media_dialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Add New Media") {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, "Enter new media name:"), 0, wxLEFT | wxRIGHT | wxTOP,
             FromDIP(window_edge));
  name_ = new wxTextCtrl(this, name_id, "", wxDefaultPosition, FromDIP(wxSize(260, -1)));
  name_->SetMaxLength(media_name_limit);
  sizer->Add(name_, 0, wxEXPAND | wxALL, FromDIP(window_edge));
  sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxBOTTOM,
             FromDIP(window_edge));
  SetSizerAndFit(sizer);
  // The handler does not skip the event, so wxDialog's own OK handling, which would close the
  // dialog, does not run after a refused name.
  Bind(
      wxEVT_BUTTON,
      [this](wxCommandEvent&) {
        if (accept()) EndModal(wxID_OK);
      },
      wxID_OK);
  name_->SetFocus();
  CentreOnParent();
}

std::string add_media_dialog::name() const { return name_->GetValue().ToStdString(wxConvUTF8); }

// The test is for an empty string alone: a name of one blank passes.
bool add_media_dialog::accept() {
  if (!name().empty()) return true;
  tell(this, "Missing or invalid media name.\nPlease re-enter a media name.");
  name_->SetFocus();
  return false;
}

}  // namespace qr::desktop::devices
