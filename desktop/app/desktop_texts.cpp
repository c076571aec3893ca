#include "desktop/app/desktop_texts.h"

namespace qr::desktop {

std::string string_text(int id) {
  switch (id) {
    case text_id::another_instance:
      return "Another instance of this program is already running.";
    case text_id::job_running:
      return "An operation is currently running.  Please save backup job and try again later.";
    case text_id::service_unavailable:
      return "The service is not available. Please make sure it is enabled and running.";
    case text_id::cannot_connect_engine:
      return "Unable to connect to engine.  Operation cancelled.";
    case text_id::boot_disc_failed:
      return "CreateProcess failed for disc boot creation program";
    case text_id::global_settings:
      return "Global Settings";
    case text_id::new_backup_job:
      return " - New Backup Job";
    case text_id::job_filter:
      return " Backup Jobs (*.qkp)|*.qkp";
    case text_id::about_item:
      return "A&bout ";
    case text_id::missing_input_path:
      return "Missing input path.  Please re-enter an input path.";
    case text_id::restore_needs_qrs:
      return "Invaild input file.  Restore operations must have an input file with an "
             "\\\".qrs\\\" extension.\nPlease re-enter an input file for this operation.";
    case text_id::input_not_found:
      return "Input file not found.  Please re-enter an input file for this operation.";
    case text_id::backup_needs_qkp:
      return "Invaild input file.  Backup operations must have an input file with an "
             "\\\".qkp\\\" extension.\nPlease re-enter an input file for this operation.";
    case text_id::log_not_found:
      return "Log file %s not found.  Please re-select a log to view.";
    case text_id::no_logs_found:
      return "No logs found";
    case text_id::delete_logs_question:
      return "Are you sure you want to delete the selected log file(s)?";
    case text_id::drive_missing:
      return "The system can't find the drive specified or the device is no longer available.";
    case text_id::no_media:
      return "No media found in specified drive.  Please enter desired media or cancel this "
             "operation.";
    case text_id::retry_failed:
      return "Requested operation failed.  The system is returning to the application.";
    case text_id::drive_access_denied:
      return "Access to the specified device is denied.";
    case text_id::default_destination_question:
      return "Missing file path.  Continue operation using program default destination?";
    case text_id::log_subject:
      return " Log for Backup Job:  ";
    case text_id::import_needs_qk7:
      return "Error during import:  File type must be .qk7.\nPlease try again.";
    case text_id::import_file_missing:
      return "Error during import:  File entered does not exist.\nPlease try again.";
    case text_id::set_filter:
      return " Output Files (*.qk7)|*.qk7";
    default:
      return {};
  }
}

std::string too_long_text(const std::string& what, size_t limit) {
  return "The job cannot be started: its " + what + " is longer than " + std::to_string(limit) +
         " characters.";
}

}  // namespace qr::desktop
