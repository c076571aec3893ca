/*
 * Runs the folder dialog around one gate: each change of the tree's selection leads to
 * update_gate, which recomputes the candidate path, the state of the buttons and the reason line
 * together. DoBrowse picks the opening folder, shows the dialog and copies the candidate to the
 * result on OK. Making a folder goes through the same selection path, so a new folder is judged
 * like one the user clicked.
 */
#include "desktop/controls/folder_picker.h"

#include <sys/stat.h>
#include <wx/button.h>
#include <wx/dirctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/treectrl.h>

#include <cerrno>
#include <cstring>

#include "desktop/controls/folder_gate.h"
#include "desktop/controls/message_dialog.h"
#include "desktop/controls/window_spacing.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"

namespace qr::desktop {
namespace {

// The folder tree with the drive map's places at its top (picker_roots) in place of the
// host's root: made in two steps, so that its own sections are the ones set up.
class drive_folder_tree : public wxGenericDirCtrl {
 public:
  // Create runs here, not in the base's constructor, because a virtual call made while the base is
  // being constructed would not reach the SetupSections below.
  explicit drive_folder_tree(wxWindow* parent) {
    Create(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(360, 320),
           wxDIRCTRL_DIR_ONLY);
  }

 protected:
  void SetupSections() override {
    for (const picker_root& root : picker_roots())
      AddSection(wxString::FromUTF8(root.folder), wxString::FromUTF8(root.label),
                 wxFileIconsTable::drive);
  }
};

}  // namespace

CFolderPicker::CFolderPicker(wxWindow* owner, const wxString& title,
                             std::vector<std::string> device_names)
    : wxDialog(owner, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      devices_(std::move(device_names)) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  folders_ = new drive_folder_tree(this);
  sizer->Add(folders_, 1, wxEXPAND | wxALL, FromDIP(row_border));
  // Two lines' room, so the dialog does not jump when a reason comes and goes.
  reason_ = new wxStaticText(this, wxID_ANY, "\n", wxDefaultPosition, wxSize(360, -1));
  sizer->Add(reason_, 0, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(row_border));
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* new_folder = new wxButton(this, wxID_ANY, "&Make New Folder");
  new_folder_ = new_folder;
  row->Add(new_folder, 0, wxALIGN_CENTER_VERTICAL);
  row->AddStretchSpacer();
  row->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_CENTER_VERTICAL);
  sizer->Add(row, 0, wxEXPAND | wxALL, FromDIP(row_border));
  SetSizerAndFit(within_window_edge(this, sizer));
  // The OK button comes from CreateButtonSizer, so it can be looked up only after that call.
  ok_ = FindWindow(wxID_OK);
  folders_->GetTreeCtrl()->Bind(wxEVT_TREE_SEL_CHANGED, &CFolderPicker::on_selection, this);
  new_folder->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_new_folder(); });
  // Sets the first state of the buttons and the reason; it reads folders_ and reason_, so both
  // must have been made before.
  update_gate();
}

void CFolderPicker::SetInitialFolder(const wxString& windows_path) { initial_ = windows_path; }

bool CFolderPicker::select_host_folder(const wxString& host_folder) {
  const bool found = folders_->ExpandPath(host_folder);
  // Called whether or not the path was found, so the candidate matches what the tree has selected
  // now, even after a partial expansion.
  update_gate();
  return found;
}

bool CFolderPicker::ok_enabled() const { return ok_ && ok_->IsEnabled(); }

wxString CFolderPicker::refusal() const { return ok_enabled() ? wxString() : reason_->GetLabel(); }

// The initial folder is tried first, and the first drive's folder stands in when it is empty,
// cannot be converted or is not found in the tree. After a cancel, selected_ keeps its earlier
// value.
bool CFolderPicker::DoBrowse() {
  bool opened = false;
  if (!initial_.empty()) {
    std::string host;
    if (fs::to_host_path(fs::from_utf8(initial_.utf8_string()), host) == fs::ok)
      opened = select_host_folder(wxString::FromUTF8(host));
  }
  // Not on the host's whole disk: on a drive, where a folder can be chosen.
  if (!opened) {
    const std::string first = first_drive_folder();
    if (!first.empty()) select_host_folder(wxString::FromUTF8(first));
  }
  if (ShowModal() != wxID_OK || candidate_.empty()) return false;
  selected_ = candidate_;
  return true;
}

void CFolderPicker::on_selection(wxTreeEvent& event) {
  // Lets the event go on to the tree control's other handlers, which would otherwise not see the
  // change of selection.
  event.Skip();
  update_gate();
}

// The candidate is cleared first and set again only for an allowed folder, so it is non-empty only
// while the gate passes. "Make New Folder" follows the same gate as OK.
void CFolderPicker::update_gate() {
  candidate_.clear();
  const wxString host = folders_->GetPath();
  std::u16string windows_path;
  const bool allowed =
      !host.empty() && host_folder_allowed(host.utf8_string(), devices_, windows_path);
  if (allowed) candidate_ = wxString::FromUTF8(fs::to_utf8(windows_path));
  if (ok_) ok_->Enable(allowed);
  if (new_folder_) new_folder_->Enable(allowed);
  const std::string why =
      host.empty() ? "Choose a folder." : host_folder_refusal(host.utf8_string(), devices_);
  // The fresh, unbroken text goes in before Wrap, which inserts line breaks into the label; breaks
  // from an earlier width or reason therefore do not pile up.
  reason_->SetLabelText(wxString::FromUTF8(why));
  reason_->Wrap(reason_->GetSize().x);
}

bool CFolderPicker::make_folder(const wxString& name) {
  const wxString parent = folders_->GetPath();
  // The gate is checked again because this method can be called directly, without the button that
  // update_gate disables.
  if (parent.empty() || !ok_enabled()) return false;
  if (!acceptable_folder_name(name.utf8_string())) {
    show_message_box(this, GetTitle(),
                     "A folder's name may not be empty, \".\" or \"..\", and may not hold \"/\".",
                     wxOK | wxICON_WARNING);
    return false;
  }
  const std::string path = parent.utf8_string() + "/" + name.utf8_string();
  // The process's umask narrows the mode 0777. A name taken since it was suggested makes mkdir
  // fail, so an existing folder is reported and not silently reused.
  if (::mkdir(path.c_str(), 0777) != 0) {
    show_message_box(this, GetTitle(),
                     wxString::FromUTF8("The folder " + path + " could not be made: " +
                                        std::strerror(errno) + "."),
                     wxOK | wxICON_WARNING);
    return false;
  }
  // The tree may have read the parent's children before the new folder existed; it is rebuilt so
  // that the path can be found and selected.
  folders_->ReCreateTree();
  return select_host_folder(wxString::FromUTF8(path));
}

void CFolderPicker::on_new_folder() {
  const wxString parent = folders_->GetPath();
  if (parent.empty()) return;
  // The suggested name is free at this moment only; the user may change it, so make_folder checks
  // whatever comes back.
  wxTextEntryDialog ask(this, "Name of the new folder:", "Make New Folder",
                        wxString::FromUTF8(free_folder_name(parent.utf8_string())));
  if (ask.ShowModal() != wxID_OK) return;
  make_folder(ask.GetValue());
}

}  // namespace qr::desktop
