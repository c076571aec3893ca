#pragma once
// The dialog in which the user chooses a folder (a restore location, a backup destination):
// the drives of the drive map and the user's home as a tree (not the whole host), opened on the folder the field holds (or, without one, on the
// first drive of the drive map), OK enabled only for a folder the system can use
// (folder_gate.h): on a removable or CD/DVD drive only when the engine has a device there,
// and never outside the drive map. A line under the tree says why OK is not enabled, and
// "Make New Folder" creates a folder in the one selected. The result is the folder's Windows
// path.

#include <string>
#include <vector>

#include <wx/dialog.h>

class wxGenericDirCtrl;
class wxStaticText;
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
  // Why OK is not enabled; empty when it is.
  wxString refusal() const;
  // Selects a host folder in the tree, as a click would.
  bool select_host_folder(const wxString& host_folder);
  // Creates the folder `name` in the selected one and selects it, as "Make New Folder" does
  // once its name was given; false (with its message shown) when it cannot be made.
  bool make_folder(const wxString& name);

 private:
  void on_selection(wxTreeEvent& event);
  void on_new_folder();
  void update_gate();

  std::vector<std::string> devices_;
  wxGenericDirCtrl* folders_ = nullptr;
  wxWindow* ok_ = nullptr;
  wxWindow* new_folder_ = nullptr;
  wxStaticText* reason_ = nullptr;
  wxString initial_;
  wxString selected_;
  wxString candidate_;  // the Windows path of the selected folder while OK is enabled
};

}  // namespace qr::desktop
