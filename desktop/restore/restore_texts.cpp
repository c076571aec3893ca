/*
 * Holds the wording of the restore side in one switch over the message ids, and builds the
 * compound texts from it. set_open_failure_text and restore_refusal_text choose an id and fetch
 * its text, while the two Save As helpers work on the path alone.
 */
#include "desktop/restore/restore_texts.h"

namespace qr::desktop {

std::string restore_message(int id) {
  using namespace restore_text_id;
  switch (id) {
    case system_state_overwrites:
      return "Restoring System State automatically overwrites \nthe related files by placing the "
             "files in their original location.  \nDo you wish to continue?";
    case nothing_selected:
      return "No items selected for restore.  ";
    case restore_cancelled:
      return "Restore operation cancelled.";
    case cannot_create_job:
      return "Error creating restore job.";
    case job_running:
      return "An operation is currently running.  Please save restore job and try again later.";
    // This text and that of `aborted` begin with a line break because restore_refusal_text appends
    // them to a reason, putting them on a line of their own.
    case not_saved:
      return "\nRestore job not saved.";
    case aborted:
      return "\nRestore operation aborted.";
    case database_overwrites:
      return "Restoring Program Database automatically overwrites \nthe related files by placing "
             "the files in their original location.  \nDo you wish to continue?";
    case log_subject:
      return " Log for Restore Job:  ";
    case unable_to_open:
      return "Unable to open file";
    case unknown_open_error:
      return "Unknown error while opening file";
    default:
      return {};
  }
}

// Every result other than unknown_error gets the "Unable to open file" text.
std::string set_open_failure_text(set_open_result result) {
  return restore_message(result == set_open_result::unknown_error
                             ? restore_text_id::unknown_open_error
                             : restore_text_id::unable_to_open);
}

// The ending is added, not exchanged: "job.txt" becomes "job.txt.qrs".
std::string restore_job_file_path(const std::string& chosen) {
  if (chosen.empty() || chosen.ends_with(".qrs")) return chosen;
  return chosen + ".qrs";
}

std::string replace_file_question(const std::string& path) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
  return path.substr(path.find_last_of('/') + 1) + " already exists.\nDo you want to replace it?";
}

std::string restore_refusal_text(const std::string& first, bool save) {
  return first + restore_message(save ? restore_text_id::not_saved : restore_text_id::aborted);
}

}  // namespace qr::desktop
