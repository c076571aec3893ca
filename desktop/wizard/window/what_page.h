#pragma once
// The wizard's "Select Items To Backup" choices (CBkpWhatPropPage): the whole system drive,
// all local hard drives, My Documents, a manual selection, or a saved job script. The rules
// of the boxes and of Next are what_choices.h's.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <array>
#include <string>

#include "desktop/wizard/what_choices.h"
#include "desktop/wizard/window/wizard_sheet.h"

namespace qr::desktop {

class CBkpWhatPropPage : public wizard_page_window {
 public:
  static constexpr int heading_id = 1392, path_id = 1465, select_id = 1463;
  static constexpr std::array<int, what_choice_count> choice_ids{1520, 1521, 1522, 1397, 1459};

  explicit CBkpWhatPropPage(CBackupRestoreWizPropSheet* sheet);

  void init_page() override;
  void set_active() override;
  bool next() override;
  void refresh() override { ResetChoices(); }
  bool any_choice() const override { return boxes_.any_checked(); }

  // Back to the page's start: the path disabled, the DR default, the script not written.
  void ResetChoices();
  // A click on a choice, as the user makes it.
  void Click(what_choice choice);
  void SetScriptPath(const std::string& path);

  // The places the choices name (the system drive, My Documents, the program folder).
  static what_context Places();

 private:
  void show_boxes();
  void OnSelectScript();

  what_boxes boxes_;
  bool documents_on_system_drive_ = false;
  std::array<wxCheckBox*, what_choice_count> boxes_ui_{};
  wxTextCtrl* path_ = nullptr;
  wxButton* select_ = nullptr;
};

}  // namespace qr::desktop
