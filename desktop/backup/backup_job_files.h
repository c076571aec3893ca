#pragma once
// Writing a backup job's files (the second half of WriteBackupJobScript): the script as the
// job file when the job is only saved (one that runs now hands its script to the service,
// StartScriptJob); beside a job with "Always_Save" on, the job file, its option file (with
// the device settings) and its selection list. Every file is private (0600, private_file.h): they carry the mail
// password and the key's digit code. Each write is checked; the first failure ends the work.
//
// The shared schedule request is preset for a Schedule command that follows.

#include <string>
#include <vector>

#include "control/control_records.h"
#include "desktop/app/device_settings.h"
#include "desktop/app/options_record.h"
#include "desktop/app/private_file.h"

namespace qr::desktop {

inline constexpr char job_file_extension[] = ".qkp";

// The folder of saved backup jobs under the program folder (a host path, ending in "/").
std::string backup_scripts_folder(const std::string& program_folder);

struct job_files_request {
  std::string script;          // the document (backup_job_script.h)
  bool run = false;            // the job starts now (its script goes to the service)
  std::string job_path;        // the job file, empty for a job that is not saved
  std::string program_folder;  // host path
  std::string first_key;       // the key a schedule of the job is registered under
  const OptionsRecord* options = nullptr;
  const DeviceSettingsTable* devices = nullptr;
  const std::vector<std::string>* selection_lines = nullptr;
};

struct job_files_outcome {
  write_result result = write_result::written;
  std::string failed_path;  // the file whose write failed
  std::string problem;      // when set, what the user is told instead of a failed write
  std::string key;          // the key a schedule of the job is registered under
  bool side_files = false;  // the option, device and selection files were written
};

job_files_outcome write_backup_job_files(const job_files_request& request);

// Presets the schedule request for the job: action 0 (add), its name, its key and the job
// file (one blank for a job that has none).
void preset_schedule_request(_QR_SCH_REC& request, const std::string& name, const std::string& key,
                             const std::string& job_path);

}  // namespace qr::desktop
