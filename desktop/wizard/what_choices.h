#pragma once
// The what page's five choices ("&All of my " and the system drive, "A&ll of my local hard
// drives", "All &of My Documents", "&Let me select items manually", "&Use previously saved
// script"): which boxes are enabled after each click, and what Next puts into the job.

#include <array>
#include <string>
#include <vector>

#include "control/control_records.h"
#include "desktop/wizard/backup_wizard_job.h"
#include "desktop/wizard/wizard_pages.h"

namespace qr::desktop {

enum what_choice : int {
  all_of_system_drive,
  all_local_drives,
  all_my_documents,
  select_manually,
  saved_script
};
inline constexpr int what_choice_count = 5;

struct what_boxes {
  std::array<bool, what_choice_count> checked{};
  std::array<bool, what_choice_count> enabled{true, true, true, true, true};
  bool path_enabled = false;  // the script path edit and "Select..."

  bool any_checked() const;
};

// The boxes after a click on `choice` (its new state already in `checked`). `documents_on_
// system_drive`: the My Documents folder lies on the system drive, so the system-drive choice
// takes it.
void what_clicked(what_boxes& boxes, what_choice choice, bool documents_on_system_drive);

// The start: every box enabled, the path disabled; on the DR road the local drives' choice
// checked with its rule applied.
void what_start(what_boxes& boxes, bool dr_road, bool documents_on_system_drive);

// What the page's Next needs besides its boxes.
struct what_context {
  std::string system_drive;       // "C:"
  std::string program_folder;     // as the selection names it
  std::string dr_windows_folder;  // the DR settings' WINBASE
  std::string my_documents;       // the My Documents path
  const _QR_DEVICES* devices = nullptr;
};

struct what_result {
  int refusal = 0;  // the message that keeps the page (366), 0 none
  wizard_page target = wizard_page::destination;
};

// Next: fills the job's paths and choice flags and names the page to go to.
what_result what_next(const what_boxes& boxes, const std::string& script_path,
                      const what_context& context, wizard_job& job);

// The local drives, "System State" and "Program Database" the DR road starts from (the
// operation page's DR radio, the manual page's DR box).
void add_dr_start_items(const _QR_DEVICES& devices, std::vector<std::string>& inclusions);

}  // namespace qr::desktop
