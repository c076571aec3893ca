/*
 * Keeps the what page's boxes consistent while the user clicks and turns them into the job's
 * paths, flags and next page. what_start() sets the opening state, what_clicked() then adjusts the
 * other boxes after each click, and what_next() reads the result. what_next() does not check the
 * combinations again, so it relies on the click rules having been applied. The lists it fills
 * replace those that add_dr_start_items() began.
 */
#include "desktop/wizard/what_choices.h"

#include <algorithm>

#include "desktop/backup/dr_selection.h"
#include "desktop/backup/tree_texts.h"
#include "desktop/wizard/wizard_messages.h"

namespace qr::desktop {
namespace {

bool contains(const std::vector<std::string>& list, const std::string& entry) {
  return std::find(list.begin(), list.end(), entry) != list.end();
}

// Compares the first two characters without regard to case, so "c:\Tools" and "C:" match. Text
// shorter than two characters matches nothing, not even itself. The cast matters because
// std::tolower is undefined for negative values.
bool same_drive(const std::string& a, const std::string& b) {
  if (a.size() < 2 || b.size() < 2) return false;
  for (size_t i = 0; i < 2; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

bool what_boxes::any_checked() const {
  return std::any_of(checked.begin(), checked.end(), [](bool c) { return c; });
}

void what_clicked(what_boxes& boxes, what_choice choice, bool documents_on_system_drive) {
  auto& checked = boxes.checked;
  auto& enabled = boxes.enabled;
  const bool on = checked[choice];
  // The saved script goes alone: it is enabled again only while nothing else is checked.
  const auto others_checked = [&] {
    // With the system drive and the manual choice both checked, clearing one still finds the other
    // here, and the saved script stays disabled.
    return checked[all_of_system_drive] || checked[all_local_drives] || checked[all_my_documents] ||
           checked[select_manually];
  };
  switch (choice) {
    case saved_script:
      // The four other boxes are only disabled; their checks need no clearing, since the saved
      // script is enabled only while they are off.
      for (what_choice c :
           {all_of_system_drive, all_local_drives, all_my_documents, select_manually})
        enabled[c] = !on;
      boxes.path_enabled = on;
      break;
    case all_local_drives:
      // The local drives take in these choices, so they are cleared and locked. select_manually is
      // left out of the list and can be combined with the drives.
      for (what_choice c : {all_of_system_drive, all_my_documents, saved_script}) {
        if (on) checked[c] = false;
        enabled[c] = !on;
      }
      // The loop has just enabled the saved script; this takes it back if the manual choice is
      // still checked.
      if (!on) enabled[saved_script] = !others_checked();
      break;
    case all_of_system_drive:
      if (on) {
        checked[saved_script] = false;
        enabled[saved_script] = false;
        boxes.path_enabled = false;
        // Documents on the system drive are already part of this choice; elsewhere they remain a
        // separate one.
        if (documents_on_system_drive) checked[all_my_documents] = false;
        enabled[all_my_documents] = !documents_on_system_drive;
      } else {
        enabled[all_my_documents] = true;
        enabled[saved_script] = !others_checked();
      }
      break;
    case all_my_documents:
    case select_manually:
      enabled[saved_script] = !on && !others_checked();
      break;
  }
}

void what_start(what_boxes& boxes, bool dr_road, bool documents_on_system_drive) {
  boxes.enabled.fill(true);
  boxes.path_enabled = false;
  if (!dr_road) return;
  boxes.checked[all_local_drives] = true;
  // Setting the check alone would leave the other boxes enabled, so the click rule is run as if
  // the user had clicked.
  what_clicked(boxes, all_local_drives, documents_on_system_drive);
}

void add_dr_start_items(const _QR_DEVICES& devices, std::vector<std::string>& inclusions) {
  for (const std::string& drive : fixed_disks(devices)) inclusions.push_back(drive);
  inclusions.push_back(system_state_text);
  inclusions.push_back(program_database_text);
}

what_result what_next(const what_boxes& boxes, const std::string& script_path,
                      const what_context& context, wizard_job& job) {
  WizardJobRecord& record = job.record;
  wizard_backup_choices& choices = job.choices;
  what_result result;
  // Starting over keeps paths from piling up when the user goes Back and presses Next again.
  record.exclusions.clear();
  record.inclusions.clear();
  auto& paths = record.inclusions;
  const auto& checked = boxes.checked;

  choices.all_of_system_drive = checked[all_of_system_drive];
  if (checked[all_of_system_drive]) {
    paths.push_back(context.system_drive);
    paths.push_back(system_state_text);
    if (same_drive(context.program_folder, context.system_drive))
      paths.push_back(program_database_text);
  }
  choices.all_local_drives = checked[all_local_drives];
  if (checked[all_local_drives]) {
    // Without a device list the drives are left out, but the two items below are still added.
    if (context.devices)
      for (const std::string& drive : fixed_disks(*context.devices)) paths.push_back(drive);
    for (const char* item : {system_state_text, program_database_text})
      if (!contains(paths, item)) paths.push_back(item);
  }
  choices.my_documents = checked[all_my_documents];
  if (checked[all_my_documents]) paths.push_back(context.my_documents);
  choices.manual_selection = checked[select_manually];
  if (checked[select_manually]) result.target = wizard_page::select;
  if (checked[saved_script]) {
    record.script_path = script_path;
    // The caller must look at refusal before target, which has not been set for the saved script
    // here.
    if (script_path.empty()) {
      result.refusal = wizard_message::no_script_file;
      return result;
    }
    choices.saved_script = 1;
    // Set after the manual choice's target, so the saved script wins if both are checked.
    result.target = wizard_page::overview;
  } else {
    choices.saved_script = 0;
  }
  // A recovery backup needs both items whatever was checked. With all local drives chosen they are
  // already listed, so just the two folders are appended.
  if (record.operation == wizard_dr_backup && !choices.saved_script) {
    for (const char* item : {system_state_text, program_database_text})
      if (!contains(paths, item)) paths.push_back(item);
    paths.push_back(context.dr_windows_folder);
    paths.push_back(context.program_folder);
  }
  return result;
}

}  // namespace qr::desktop
