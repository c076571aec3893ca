#pragma once
// The job the backup and restore wizard builds, and its reset before every new run. Fields
// without a stated meaning are the wizard pages' working values; `ResetWizardJob` clears
// them, or keeps them, as each page expects.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "desktop/app/item_info.h"
#include "desktop/app/options_record.h"
#include "desktop/restore/restore_path_record.h"

namespace qr::desktop {

// What the restore road's pages chose: the set, what of it to restore and where. The writer
// of the restore wizard reads it when Finish is pressed.
struct WizardRestoreFields {
  std::string set_name;     // as the source list shows it
  uint32_t set_number = 0;  // the set's job key read as a hexadecimal number
  std::string set_path;     // BKPSET_PTH of the set
  // The totals the selection counted: 64-bit, as a set may hold more than 4 GiB.
  uint64_t files = 0;
  uint64_t bytes = 0;
  std::vector<CRestorePathRecord> inclusions;
  std::vector<CRestorePathRecord> exclusions;
  bool restore_all = false;
  int acl = 0;
  char encrypted = 'N';
  std::string typed_key;  // an enciphered set's key as typed; empty otherwise
  bool original_location = true;
  std::string temporary_folder;
};

struct WizardJobRecord {
  int operation = 0;
  std::vector<std::string> inclusions;
  std::vector<std::string> exclusions;
  int compression = 0;
  int verification = 0;
  std::array<int, 2> kept_flags{};  // kept by the reset
  int disaster_recovery = 0;
  std::array<int, 4> kept_values{};  // kept by the reset
  std::string job_name;
  int page_value = 0;
  std::string device_text;
  std::array<int, 2> device_values{};
  std::string destination;  // the device URL the script writes to
  int backup_type = 0;
  std::array<int, 6> backup_values{};
  int schedule_value = 0;
  std::string schedule_text;
  std::string script_path;
  std::string script_name;
  std::array<int, 4> script_values{};
  std::vector<std::unique_ptr<CItemInfo>> first_items;
  std::vector<std::unique_ptr<CItemInfo>> second_items;
  int restore_place = 0;
  std::string restore_tmp_loc;
  int restore_value = 0;
  char separator = ' ';
  std::string restore_text;
  int saved_script = 0;  // the what page picked a saved job: script_path names it
  WizardRestoreFields restore;
};

// Clears the record for a new run, taking the option fields from the user's defaults.
void ResetWizardJob(WizardJobRecord& job, const OptionsRecord& defaults);

}  // namespace qr::desktop
