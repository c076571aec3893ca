#pragma once
// The two restore job-script writers: the restore view's (Restore and Save) and the restore
// wizard's (Finish). Each turns a restore selection into the script of restore_script.h and
// either hands it to the service to run or, for the view's Save, stores it as a ".qrs" job
// file. What a writer must ask or tell the user, and the engine call, go through a
// `restore_writer_host`, so the writers run without a window; the window side's host shows
// the message boxes and calls StartEngineJob.
//
// Files: a job that runs is handed to the service whole (it keeps its own copy, where only it
// writes, and removes it when the job ends): nothing is written for it. A saved ".qrs" is
// written 0600 through a temporary file and a rename. Nothing is written for a job that is
// refused or cancelled, so no file with the set's key code in it is left behind.
//
// The key of an enciphered set travels as its digit code (key_digits.h, key form).
//
// User-interface thread; the view writer reads the catalogue's job table through the
// desktop's query (catalog/qrcatalog.h).

#include <ctime>
#include <optional>
#include <string>

#include "control/control_records.h"
#include "desktop/app/options_record.h"
#include "desktop/restore/restore_path_record.h"

namespace qr::desktop {

class restore_writer_host {
 public:
  virtual ~restore_writer_host() = default;
  // A Yes/No question by its text id (411, 673); true for Yes.
  virtual bool confirm(int text_id) = 0;
  // A warning box with the text.
  virtual void warn(const std::string& text) = 0;
  // StartScriptJob with "restore", the job's `script` and " "; true when the engine took the
  // job (a refusal has been shown to the user already).
  virtual bool start_job(const std::string& script) = 0;
};

// The options both writers read: the defaults (the restore settings the user edits, and the
// view's log and mail settings) and the job options (the custom commands; the wizard's log
// and mail settings).
struct restore_options {
  const OptionsRecord& defaults;
  const OptionsRecord& job;
};

// Where the files go and when the job starts.
struct restore_write_place {
  std::string program_folder;  // ~x/ as a host path
  std::time_t now = 0;         // the subject's date
};

// The restore view's state for its writer.
struct restore_view_job {
  std::string set_key;     // the REC_ID of the set on display
  std::string set_path;    // its BKPSET_PTH
  std::string index_path;  // the index folder, the key and ".xml"
  char encrypted = 'N';    // 'Y' for an enciphered set
  std::string typed_key;   // as the user typed it; empty for a plain set
  // The address text (filesys) of the tape drive chosen for a tape set; none when the
  // restore-device list holds no tape drive.
  std::optional<std::string> tape_device;
  restore_selection selection;
};

// Results of the view writer.
inline constexpr int restore_refused = -1;  // nothing started or saved
inline constexpr int restore_started = 0;   // the engine took the job
inline constexpr int restore_saved = 1;     // save mode: the job file is written
inline constexpr int restore_not_saved = 0; // save mode: the job file could not be written

// The view's writer. With `save` the script goes to `target` (a host or Windows path) and
// nothing is started: restore_saved, or restore_not_saved after message 426 with 567.
// Otherwise restore_started or restore_refused. Refused, with a warning: no included path
// (421), a tape set with no tape drive, a declined overwrite question (424), a run copy that
// cannot be created (426).
int WriteRestoreJobScript(const restore_view_job& job, const restore_options& options,
                          const restore_write_place& place, bool save, const std::string& target,
                          restore_writer_host& host);

// The restore wizard's choices for its writer (the restore fields of the wizard's job record).
struct restore_wizard_job {
  std::string set_path;  // BKPSET_PTH of the chosen set
  std::string set_key;   // its REC_ID (the set number as eight hexadecimal digits)
  restore_selection selection;  // taken when the items page was left
  int restore_acl = 0;
  bool original_location = true;
  std::string temporary_folder;
  char encrypted = 'N';
  std::string typed_key;
};

// The wizard's writer: restore_started, or restore_refused. An empty inclusion list is
// refused with message 421 and 569, a temporary location without a folder with
// no_restore_folder_text; a job the service did not take is refused silently (the wizard's
// page reports it). The selection's lists are emptied once written.
int WriteWizardRestoreJobScript(restore_wizard_job& job, const restore_options& options,
                                restore_writer_host& host);

// The address text (filesys) of entry `index` of the engine's device list when that entry is a
// tape drive; none for an index outside the list or another kind of device.
std::optional<std::string> tape_device_address(const _QR_DEVICES& devices, int index);

// The catalogue's highest sequence of the set stored at `set_path`: the job row of `set_key`
// among the rows with that set path, else the first such row; none when there is no row or
// the query fails.
std::optional<int> set_max_sequence(const std::string& set_path, const std::string& set_key);

// The date text of a restore's mail subject: asctime of the local time without its line end.
std::string restore_date_text(std::time_t when);

}  // namespace qr::desktop
