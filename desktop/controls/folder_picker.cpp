#include "desktop/controls/folder_picker.h"

#include <wx/button.h>
#include <wx/dirctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>

#include "desktop/controls/folder_gate.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"

namespace qr::desktop {

CFolderPicker::CFolderPicker(wxWindow* owner, const wxString& title,
                             std::vector<std::string> device_names)
    : wxDialog(owner, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      devices_(std::move(device_names)) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  folders_ = new wxGenericDirCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                  wxSize(360, 320), wxDIRCTRL_DIR_ONLY);
  sizer->Add(folders_, 1, wxEXPAND | wxALL, 8);
  wxSizer* buttons = CreateSeparatedButtonSizer(wxOK | wxCANCEL);
  sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(sizer);
  ok_ = FindWindow(wxID_OK);
  folders_->GetTreeCtrl()->Bind(wxEVT_TREE_SEL_CHANGED, &CFolderPicker::on_selection, this);
  update_gate();
}

void CFolderPicker::SetInitialFolder(const wxString& windows_path) { initial_ = windows_path; }

bool CFolderPicker::select_host_folder(const wxString& host_folder) {
  const bool found = folders_->ExpandPath(host_folder);
  update_gate();
  return found;
}

bool CFolderPicker::ok_enabled() const { return ok_ && ok_->IsEnabled(); }

bool CFolderPicker::DoBrowse() {
  if (!initial_.empty()) {
    std::string host;
    if (fs::to_host_path(fs::from_utf8(initial_.utf8_string()), host) == fs::ok) {
      select_host_folder(wxString::FromUTF8(host));
    }
  }
  if (ShowModal() != wxID_OK || candidate_.empty()) return false;
  selected_ = candidate_;
  return true;
}

void CFolderPicker::on_selection(wxTreeEvent& event) {
  event.Skip();
  update_gate();
}

void CFolderPicker::update_gate() {
  candidate_.clear();
  const wxString host = folders_->GetPath();
  std::u16string windows_path;
  const bool allowed =
      !host.empty() && host_folder_allowed(host.utf8_string(), devices_, windows_path);
  if (allowed) candidate_ = wxString::FromUTF8(fs::to_utf8(windows_path));
  if (ok_) ok_->Enable(allowed);
}

}  // namespace qr::desktop
