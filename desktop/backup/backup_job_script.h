#pragma once
// The backup view's job script (WriteBackupJobScript's document): the job, its custom
// commands, filters, encryption, virus check, device operations and device, logging, mail,
// destination, inclusions, exclusions and the system-state and program-database items, one
// element a line, every line ended CR LF.
//
// Every value (names, paths, commands, mail texts) is escaped for XML, so a "&" in a path or a
// '"' in a command stays a value; the engine's reader decodes the references.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "control/control_records.h"
#include "desktop/app/device_settings.h"
#include "desktop/app/options_record.h"
#include "desktop/backup/backup_devices.h"

namespace qr::desktop {

inline constexpr char system_state_label[] = "System State";
inline constexpr char program_database_label[] = "Program Database";

// What the backup view hands the writer.
struct backup_job {
  std::string name;               // the job-name field
  std::string destination_field;  // the destination field's text
  device_row device;              // the selected combo row
  bool dr = false;                // "Make this backup Disaster Recovery compliant"
  bool totals = false;            // "Display file selection totals"
  int64_t total_files = 0;
  int64_t total_bytes = 0;
  std::string destination_path;  // the set file: folder, "\", name, ".qk7"
  std::vector<std::string> inclusions;
  std::vector<std::string> exclusions;
};

// What the writer reads of the program.
struct script_context {
  const _QR_DEVICES* devices = nullptr;
  const DeviceSettingsTable* settings = nullptr;  // the job's device settings
  std::vector<disk_device> disks;
  std::string windows_base;    // the "DR" group's WINBASE
  std::string program_folder;  // as the tree shows it, for the DR exclusions
  std::time_t now = 0;
};

struct backup_script {
  std::string text;       // the document, CR LF lines
  std::string operation;  // "backup" or "backupverify"
  int device_kind = device_disk;
  std::string device_url;  // scheme + destination path
};

// The job's device kind: the row's item data, or, for 0, the destination kind rule.
int job_device_kind(const backup_job& job, const std::vector<disk_device>& disks);

// The start text: asctime of the local time without its line end.
std::string start_text(std::time_t now);

// Makes the document. The job record takes the job's DR flag, destination path and type and
// the log mail's subject; a DR job loses the Windows folder and the program folder from its
// exclusions.
backup_script make_backup_script(backup_job& job, OptionsRecord& options,
                                 const script_context& context);

}  // namespace qr::desktop
