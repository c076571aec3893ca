#pragma once
// The backup wizard's job script: the document the overview page's Next saves under the job's
// name in the backup jobs folder, with the job's option file, device settings and selection
// list beside it. The completion page then runs or schedules that file.
//
// The script is the backup view's document (the same escaping and layout helpers,
// desktop/app/script_values.h), laid out as the wizard's choices call for: one of the device
// kinds' operations and devinfo elements, and on the disaster-recovery road both abstractions
// and no exclusion of the Windows or program folder. Every value is escaped, so a job or path
// name holding "<", "&" or a double quote reads back as itself through the engine's script
// reader. Every file is written owner-only (0600) through a temporary file and a rename
// (desktop/app/private_file.h), and every write is checked: a failure is reported, the page
// stays, and no half-written job is left behind.
//
// User-interface thread.

#include <ctime>
#include <string>
#include <vector>

#include "control/control_records.h"
#include "desktop/app/device_settings.h"
#include "desktop/app/item_info.h"
#include "desktop/app/options_record.h"
#include "desktop/app/private_file.h"

namespace qr::desktop {

// What the wizard's operation page chose.
inline constexpr int wizard_restore = 0;
inline constexpr int wizard_backup = 1;
inline constexpr int wizard_dr_backup = 2;

// The fields of the wizard's job record the writer reads (and, on the DR road, changes).
struct wizard_script_job {
  int operation = wizard_backup;
  std::vector<std::string> inclusions;
  std::vector<std::string> exclusions;
  int verify = 0;
  int compress = 1;  // the options page's software compression, over the default's
  int virus_scan = 0;
  char virus_enable = 'N';
  std::string virus_action;
  int backup_acl = 0;
  std::string job_name;
  int device_kind = device_disk;
  std::string device_name;
  std::string destination;  // without its scheme; the script's URL puts one in front
  std::string script_path;  // the ".qkp" in the backup jobs folder
  std::vector<std::string> selection_lines;  // the selection list beside the job
};

// What the writer reads, and the two option records it changes (the remembered wizard
// destination in both, the job's mail subject).
struct wizard_script_context {
  OptionsRecord& defaults;
  OptionsRecord& job_options;
  const _QR_DEVICES& devices;
  const DeviceSettingsTable& device_settings;  // record i for device i
  const std::vector<CItemInfo>& disk_devices;  // device name and kind, one per disk device
  std::string program_folder;     // as the selection names it
  std::string dr_windows_folder;  // WINBASE of the DR settings
  std::time_t now = 0;            // the mail subject's start text
};

// The device type word and the scheme of the device URL of a device kind.
struct wizard_device_words {
  const char* type_word;
  const char* scheme;
};
wizard_device_words device_words(int device_kind);

// The kind remembered as the wizard's default destination type: the job's kind, or for kind
// 0 a guess from the destination (5 for a network path, else the kind of the first disk
// device whose name holds the destination's drive, else 1).
int remembered_kind(const wizard_script_job& job, const std::vector<CItemInfo>& disk_devices);

// The text of the script. On the DR road the Windows and program folders leave
// `job.exclusions`, and the DR flags are set however the inclusions read. Fills the mail
// subject into the job options record.
std::string wizard_script_text(wizard_script_job& job, wizard_script_context& context);

// Result of WriteWizardJobScript.
struct wizard_write_result {
  int result = -1;  // 0: the job and its side files are written
  int message = 0;  // a failure's message id (420), 0 when nothing is to be shown
  std::string detail;  // which file failed and why
};

// Writes the job at `job.script_path` with its option file, device settings and selection
// list. A restore (operation 0) writes nothing and shows nothing. The caller clears the
// backup table's selection state and marks the script written after a 0.
wizard_write_result WriteWizardJobScript(wizard_script_job& job, wizard_script_context& context);

}  // namespace qr::desktop
