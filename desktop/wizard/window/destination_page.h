#pragma once
// The wizard's destination and name page (CBkpTypeDestPropPage): the job name, the device
// from the engine's list, the destination on it, and for a tape drive its stored write mode
// (shown, not changed: the job takes the device's settings). The rules are
// wizard_destination.h's; the page shows their fields and asks the user where they say so.
//
// "&Select..." opens the Media View dialog through wizard_media_view(): the program's dialog
// unless a test puts its own answer there; with none, the button stays disabled and the
// destination is the one the device list gives.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>

#include "desktop/controls/path_field.h"
#include "desktop/wizard/window/wizard_sheet.h"
#include "desktop/wizard/wizard_destination.h"

namespace qr::desktop {

// The Media View dialog as the destination page opens it: over `parent`, for the device
// kind and the current destination; the chosen location, or "" on Cancel.
using media_view_fn =
    std::function<std::string(wxWindow* parent, int kind, const std::string& destination)>;
media_view_fn& wizard_media_view();
// The program's Media View dialog as wizard_media_view() starts out.
media_view_fn program_media_view();

class CBkpTypeDestPropPage : public wizard_page_window {
 public:
  static constexpr int heading_id = 1408, name_id = 1412, device_id = 1413, destination_id = 1414,
                       select_id = 1415, tape_group_id = 1870, append_id = 1871,
                       overwrite_id = 1872, auto_format_id = 1869, warning_id = 1873;

  explicit CBkpTypeDestPropPage(CBackupRestoreWizPropSheet* sheet);

  void init_page() override;
  bool next() override;
  // Entered again from the page before: the device list is filled afresh, and the name the
  // user gave stays (with the destination made from it).
  void refresh() override;

  // "My Backup" again and the device list refilled.
  void ResetNameAndDevices();

  // The handlers, as the controls run them.
  void OnDeviceChange();
  void OnNameChange();
  void OnNameKillFocus();
  void OnDestinationKillFocus();
  void OnSelect();

  const destination_fields& fields() const { return fields_; }

 private:
  destination_context context() const;
  void show_fields();

  destination_fields fields_;
  wxTextCtrl* name_ = nullptr;
  wxChoice* device_ = nullptr;
  path_field* destination_ = nullptr;
  wxButton* select_ = nullptr;
  wxStaticBox* tape_group_ = nullptr;
  wxRadioButton* append_ = nullptr;
  wxRadioButton* overwrite_ = nullptr;
  wxCheckBox* auto_format_ = nullptr;
  wxStaticText* warning_ = nullptr;
};

}  // namespace qr::desktop
