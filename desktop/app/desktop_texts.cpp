/*
 * Holds the wording of the program's messages. string_text returns the fixed texts by their id,
 * and the functions after it build a sentence around a path, a count or a limit. They show nothing
 * and keep nothing between calls. Several texts state what the program has done or what a button
 * will do, so the wording and the code that shows it have to change together.
 */
#include "desktop/app/desktop_texts.h"

namespace qr::desktop {

// An id without a text gives an empty string, not an error. Two ids with the same number would not
// compile, since case labels must differ.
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
      // The bar parts the words shown to the user from the pattern that selects the files.
      return " Backup Jobs (*.qkp)|*.qkp";
    case text_id::about_item:
      return "A&bout ";
    // The verdict of validate_job when a mode was set but no path was kept.
    case text_id::missing_input_path:
      return "Missing input path.  Please re-enter an input path.";
    // Given for a restore whose path does not end in .qrs; backup_needs_qkp is its counterpart for
    // backup and backupverify.
    case text_id::restore_needs_qrs:
      return "Invaild input file.  Restore operations must have an input file with an "
             "\\\".qrs\\\" extension.\nPlease re-enter an input file for this operation.";
    // Also the answer when the path after a destination word does not exist, and that path may be
    // a folder.
    case text_id::input_not_found:
      return "Input file not found.  Please re-enter an input file for this operation.";
    case text_id::backup_needs_qkp:
      return "Invaild input file.  Backup operations must have an input file with an "
             "\\\".qkp\\\" extension.\nPlease re-enter an input file for this operation.";
    case text_id::log_not_found:
      // The %s is returned as it stands, so the name of the log has to be put in by the caller.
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
    case text_id::destination_exists:
      // The text explains its own buttons: Yes overwrites and No leads to another choice, so it
      // suits only a question with these two answers.
      return "Backup destination file already exists.  Do you want to overwrite this file?\n"
             "(Press \"Yes\" to overwrite or \"No\" to select a new destination)";
    case text_id::select_destination:
      return "You must select a destination";
    case text_id::select_items:
      return "You must select items to backup.";
    case text_id::enter_job_name:
      return "Please enter a backup job name.  This name is used to save the backup job "
             "created in this wizard.";
    case text_id::job_exists:
      return "A backup job with this name already exists. Press \"Yes\" to overwrite the file, "
             "or \"No\" to select a new name.";
    case text_id::job_properties_caption:
      return "Properties for Backup Job:  ";
    case text_id::bad_job_name:
      return "The backup job name cannot contain any of the following characters\n\t\t"
             "\\ / : * ? \\\" < > |";
    case text_id::job_not_created:
      return "Error creating backup job.";
    case text_id::refresh_question:
      return "Refreshing this view will cause you to lose your current file selections.  Would "
             "you like to save your current backup job before continuing?";
    case text_id::operation_aborted:
      return "\nBackup operation aborted.";
    case text_id::script_device_missing:
      return "Script device not found.  Using program default.";
    case text_id::job_not_saved:
      return "\nBackup job not saved.";
    case text_id::dr_on_system_drive:
      return "Warning: You have selected to create this backup set on your system drive. This "
             "is not recommended for Disaster Recovery backups.\nIs this what you want to do?";
    case text_id::directory_running:
      return "The system state cannot be restored while the Active Directory service is "
             "running.";
    // Asked by validate_job for backup_dest with a path but no destination; Yes runs the job.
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

// `what` is set in after "its", so it has to be a noun without an article: "name" and 99 give "its
// name is longer than 99 characters". A length equal to the limit is still allowed by this
// wording.
std::string too_long_text(const std::string& what, size_t limit) {
  return "The job cannot be started: its " + what + " is longer than " + std::to_string(limit) +
         " characters.";
}

// Tells the user both what is lost and what the folder must be like; a change to the conditions
// for that folder has to be made here as well.
std::string selection_tables_unavailable_text(const std::string& folder) {
  return "The selection tables cannot be opened in " + folder +
         ". Ticked items are not kept, and no job can be saved or started. The folder must "
         "lie on one of this system's drives and be writable by you alone.";
}

// `bad_lines` counts all the unreadable lines, while `first_line` and `first_text` describe only
// the first. The text says that the old file has been saved as `set_aside`, so that copy must
// exist before the message is shown.
std::string damaged_settings_text(const std::string& path, size_t bad_lines, size_t first_line,
                                  const std::string& first_text, const std::string& set_aside) {
  // The brackets around the choice of "line" or "lines" are needed, since + binds tighter than the
  // conditional. A count of 1 gives "held 1 line that", a count of 3 "held 3 lines that".
  return "Your settings file " + path + " held " + std::to_string(bad_lines) +
         (bad_lines == 1 ? " line" : " lines") + " that could not be read (the first is line " +
         std::to_string(first_line) + ": " + first_text +
         "). The rest of your settings were kept; the file as it was has been saved as " +
         set_aside + ".";
}

// For a file that is refused as a whole, where the damaged text above is for one whose readable
// lines were kept. It promises that the file is unchanged and that no changes are stored, so the
// caller must not write to that path afterwards.
std::string unreadable_settings_text(const std::string& path) {
  return "Your settings file " + path +
         " is not a settings file this program can read. The program runs on its default "
         "settings and stores none of your changes until the file is moved away; it has not "
         "been changed.";
}

// For a path whose name is taken by something other than a regular file. There are no settings
// there to keep or set aside, so the text asks for the thing to be removed.
std::string settings_not_a_file_text(const std::string& path) {
  return "Your settings file " + path +
         " is not a file (a pipe, a device or a folder has its name). The program starts with "
         "its default settings, and changes cannot be kept until that is removed.";
}

}  // namespace qr::desktop
