#include "desktop/backup/backup_job_files.h"

#include <filesystem>
#include <system_error>

#include "desktop/app/job_options_ini.h"
#include "desktop/app/selection_list.h"
#include "desktop/app/shared_folders.h"

namespace qr::desktop {
namespace {

// Readies the folder of the job file: the shared folder of saved jobs as it stands (the
// service makes it for every member), a folder of the user's own choosing made when missing.
// What the user is told when it cannot be used; "" when it can.
std::string ready_folder_of(const job_files_request& request) {
  const std::filesystem::path folder = std::filesystem::path(request.job_path).parent_path();
  if (folder == shared_folder_path(request.program_folder, shared_folder::backup_scripts))
    return prepare_shared_folder(request.program_folder, shared_folder::backup_scripts);
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return {};
}

bool folder_failed(job_files_outcome& outcome, const job_files_request& request) {
  outcome.problem = ready_folder_of(request);
  if (outcome.problem.empty()) return false;
  outcome.result = write_result::failed;
  outcome.failed_path = request.job_path;
  return true;
}

bool failed(job_files_outcome& outcome, write_result result, const std::string& path) {
  if (result == write_result::written) return false;
  outcome.result = result;
  outcome.failed_path = path;
  return true;
}

}  // namespace

std::string backup_scripts_folder(const std::string& program_folder) {
  return shared_folder_path(program_folder, shared_folder::backup_scripts) + "/";
}

job_files_outcome write_backup_job_files(const job_files_request& request) {
  job_files_outcome outcome;
  outcome.key = request.first_key;
  // A job that runs now hands its script to the service itself: nothing to write for it.
  if (!request.run) {
    if (folder_failed(outcome, request)) return outcome;
    if (failed(outcome, write_private_file(request.job_path, request.script), request.job_path))
      return outcome;
  }
  if (request.job_path.empty() || request.options == nullptr || request.options->Always_Save == 0)
    return outcome;
  if (request.run) {
    if (folder_failed(outcome, request)) return outcome;
    if (failed(outcome, write_private_file(request.job_path, request.script), request.job_path))
      return outcome;
  }
  const std::string ini = options_file_path(request.job_path);
  const DeviceSettingsTable empty = empty_device_table();
  if (failed(outcome,
             WriteJobOptionsIni(*request.options, *request.options, ini,
                                request.devices ? *request.devices : empty),
             ini))
    return outcome;
  const std::vector<std::string> none;
  if (failed(outcome,
             SaveSelectionList(request.job_path,
                               request.selection_lines ? *request.selection_lines : none),
             request.job_path + selection_list_suffix))
    return outcome;
  outcome.side_files = true;
  return outcome;
}

void preset_schedule_request(_QR_SCH_REC& request, const std::string& name, const std::string& key,
                             const std::string& job_path) {
  request.action = 0;
  set_field(request.scriptpath, job_path.empty() ? std::string(" ") : job_path);
  set_field(request.SchName, name);
  set_field(request.RecID, key);
}

}  // namespace qr::desktop
