#pragma once
// Jobs started from a file rather than from a view: a saved job named on the command line,
// run with no window (the program's command_line_job part), a saved job chosen with
// "Run backup job..." (its run_backup_job part), and the import of a backup set file (its
// import_set_file part, and a set file named on the command line). Both hand the job file's
// script to the service through StartScriptJob (an import, which has none, through
// StartEngineJob).

#include <wx/window.h>

#include <string>
#include <vector>

namespace qr::desktop {

// no_command_line_job (main_view.h) when the arguments name no job; 0 when the job was
// handed to the engine; 1 when it was not (refused with its message, cancelled, failed).
int run_command_line_job(const std::vector<std::string>& args);

// Asks for a saved job file and runs it with the activity its script names.
void run_saved_backup_job(wxWindow* parent);

// The wizard's Backup Now: runs the job file at `script_path` (a host or Windows path) as
// "backupverify" with `verify`, else "backup". True when the engine took it; otherwise the
// user has been told why, and no run copy is left.
bool RunSavedBackupScript(const std::string& script_path, bool verify, wxWindow* parent);

// Imports the backup set file at `path` into the catalogue: an enciphered set only after its
// key was given (kept in desktop_state::typed_key for the restore). Refusals have been shown.
enum class import_outcome { started, key_cancelled, refused, unreadable };
import_outcome import_set_file(const std::string& path, wxWindow* parent);

// "Import from file...": asks for a set file and imports it. 1 when the import was handed to
// the engine or the key prompt was cancelled, -1 when the file cannot be read, 0 when nothing
// was started.
int ImportBackupSetFile(wxWindow* parent);

}  // namespace qr::desktop
