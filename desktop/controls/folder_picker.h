#pragma once
// The dialog in which the user chooses a folder (a restore location, a backup destination):
// the host's folders as a tree, opened on the folder the field holds, OK enabled only for a
// folder the system can use (folder_gate.h): on a removable or CD/DVD drive only when the
// engine has a device there, and never outside the drive map. The result is the folder's
// Windows path.

#include <string>
#include <vector>

#include <wx/dialog.h>

class wxGenericDirCtrl;
class wxTreeEvent;

namespace qr::desktop {

class CFolderPicker : public wxDialog {
 public:
  // `device_names`: the names of the engine's device list.
  CFolderPicker(wxWindow* owner, const wxString& title, std::vector<std::string> device_names);

  // A Windows path; opens at the top of the tree when it is empty or names no folder.
  void SetInitialFolder(const wxString& windows_path);
  // Shows the dialog; true when a folder was chosen, its Windows path then in GetSelectedPath.
  bool DoBrowse();
  wxString GetSelectedPath() const { return selected_; }

  // The dialog's parts, for the window tests.
  wxGenericDirCtrl* folders() const { return folders_; }
  bool ok_enabled() const;
  // Selects a host folder in the tree, as a click would.
  bool select_host_folder(const wxString& host_folder);

 private:
  void on_selection(wxTreeEvent& event);
  void update_gate();

  std::vector<std::string> devices_;
  wxGenericDirCtrl* folders_ = nullptr;
  wxWindow* ok_ = nullptr;
  wxString initial_;
  wxString selected_;
  wxString candidate_;  // the Windows path of the selected folder while OK is enabled
};

}  // namespace qr::desktop
