#include "desktop/app/window/command_line_run.h"

#include <wx/filedlg.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "desktop/app/chooser_folder.h"
#include "desktop/app/command_line_job.h"
#include "desktop/app/shared_folders.h"
#include "desktop/app/desktop_texts.h"
#include "desktop/app/destination_job.h"
#include "desktop/app/job_options_ini.h"
#include "desktop/app/job_request.h"
#include "desktop/app/job_script_text.h"
#include "desktop/app/private_file.h"
#include "desktop/app/restore_set_check.h"
#include "desktop/app/set_import.h"
#include "desktop/app/startup_trace.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/job_start.h"
#include "desktop/app/window/main_view.h"
#include "desktop/app/window/message.h"
#include "desktop/app/window/secret_key_dialog.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"

namespace qr::desktop {
namespace {

// The engine reads the job file from another process and folder: the path it is given is
// absolute.
std::string absolute_job_path(const std::string& path) {
  if (path.size() > 1 && path[1] == ':') return path;  // a Windows path, through the drive map
  std::error_code ec;
  const std::filesystem::path whole = std::filesystem::absolute(path, ec);
  return ec ? path : whole.lexically_normal().string();
}

// Hands the job file's script to the service and starts it.
bool start_job_file(const std::string& activity, const std::string& job_path,
                    const std::string& bytes, wxWindow* parent) {
  return StartScriptJob(activity, bytes, job_path, parent) == job_start_status::started;
}

// Saved jobs of the program, where "Run backup job..." looks first.
std::string backup_scripts_folder() {
  return shared_folder_path(desktop_state::get().program_folder, shared_folder::backup_scripts);
}

// The Windows form of a path given on the command line: a drive path as it is, a host path
// through the drive map; empty when it lies on no drive.
std::string windows_form(const std::string& path) {
  if (path.size() > 1 && path[1] == ':') return path;
  std::u16string windows;
  if (fs::to_windows_path(path, windows) != fs::ok) return {};
  return fs::to_utf8(windows);
}

// The device holding `destination`; when none does, the engine is asked to look for its
// devices again first. -1 when it still finds none.
int destination_device(const std::string& destination) {
  engine_session& engine = desktop_state::get().engine;
  int device = device_for_path(engine.devices, destination);
  if (device >= 0) return device;
  std::snprintf(engine.devices.name[31], sizeof engine.devices.name[31], "QuorDev Refresh");
  if (engine.client().GetDevices(engine.devices) != control::s_ok) return -1;
  return device_for_path(engine.devices, destination);
}

// The date text of the mail subject: the C library's asctime form without its line break.
std::string date_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  return std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local) ? text : "";
}

// A backup of one path to a destination (the destination words). The job takes the user's
// default options. Its script goes into the run copy with the mail password, and without it
// into the saved job file and its option file, which stay behind.
bool run_destination_job(const command_line_job& line) {
  desktop_state& state = desktop_state::get();
  const std::string source = windows_form(line.job_path);
  if (source.empty()) {
    show_message(nullptr, text_id::input_not_found, wxOK | wxICON_WARNING);
    return false;
  }
  OptionsRecord options = state.default_options;
  std::string destination = options.Defa_Bck_Dest_Path;
  int type = options.Defa_Bck_Dest_Type;
  if (!line.destination_path.empty()) destination = windows_form(line.destination_path);
  const int device = destination.empty() ? -1 : destination_device(destination);
  if (device < 0) {
    const std::string shown = destination.empty() ? line.destination_path : destination;
    char text[600];
    std::snprintf(text, sizeof text, unresolved_destination_text, shown.c_str());
    show_text(nullptr, text, wxOK | wxICON_WARNING);
    return false;
  }
  if (!line.destination_path.empty()) type = state.engine.devices.devtype[device];
  destination_job job = make_destination_job(options, type, destination, source);
  if (size_t(device) < state.default_devices.size()) job.device = state.default_devices[device];
  options.Email_Subject =
      std::string(app_title) + string_text(text_id::log_subject) + job.name + " " + date_text();
  state.job_options = options;
  ScriptValues values;
  PrepareScriptValues(options, true, values);

  const std::string script = destination_job_script(job, options, values, mail_password::kept);
  const std::string saved = backup_scripts_folder() + "/" + job.name + ".qkp";
  if (const std::string problem =
          prepare_shared_folder(state.program_folder, shared_folder::backup_scripts);
      !problem.empty()) {
    show_text(nullptr, problem, wxOK | wxICON_WARNING);
    return false;
  }
  OptionsRecord without_password = options;
  without_password.Email_Passwd.clear();
  write_result written = write_private_file(
      saved, destination_job_script(job, options, values, mail_password::left_out));
  if (written == write_result::written)
    written = WriteJobOptionsIni(options, without_password, options_file_path(saved),
                                 state.default_devices);
  if (written != write_result::written) {
    show_text(nullptr, write_failure_text(written, saved), wxOK | wxICON_WARNING);
    return false;
  }
  // The set this one replaces leaves the catalogue when the service has written over it, not
  // before: a start it refuses leaves the set listed.
  return StartScriptJob(job.activity, script, saved) == job_start_status::started;
}

// Reads a job file that is to run. One that cannot be read, or is not a whole job script (cut
// short, or another file given a job's name), is refused here with its message: the engine
// would only note in its error log that it could not read it.
bool read_job_file(const std::string& path, std::string& bytes, wxWindow* parent) {
  const read_result read = read_private_file(path, bytes);
  if (read != read_result::read) {
    show_text(parent,
              read_failure_text(read, path) + "\nThe job file cannot be read; no job was started.",
              wxOK | wxICON_WARNING);
    return false;
  }
  if (is_job_script(bytes)) return true;
  show_text(parent,
            "The job file " + path + " is damaged or is not a job script; no job was started.",
            wxOK | wxICON_WARNING);
  return false;
}

// The key of the enciphered set at `path`, asked before its import; false on Cancel.
bool ask_set_key(const std::string& path, wxWindow* parent) {
  while (true) {
    CSecretKeyDlg ask(parent, set_key_prompt(path));
    if (parent == nullptr) ask.CentreOnScreen();
    if (ask.ShowModal() != wxID_OK) return false;
    const std::string key = ask.key();
    if (key.empty()) continue;
    desktop_state::get().typed_key = key;
    return true;
  }
}

}  // namespace

import_outcome import_set_file(const std::string& path, wxWindow* parent) {
  bool enciphered = false;
  switch (check_set_file(path)) {
    case set_file_check::not_a_set:
      show_message(parent, text_id::import_needs_qk7, wxOK | wxICON_WARNING);
      return import_outcome::refused;
    case set_file_check::missing:
      show_message(parent, text_id::import_file_missing, wxOK | wxICON_WARNING);
      return import_outcome::refused;
    case set_file_check::unreadable:
      show_text(parent, "The backup set file " + path + " cannot be read.", wxOK | wxICON_WARNING);
      return import_outcome::unreadable;
    case set_file_check::enciphered:
      if (!ask_set_key(path, parent)) return import_outcome::key_cancelled;
      enciphered = true;
      break;
    case set_file_check::plain:
      break;
  }
  // The engine opens the set by its drive path; a plain set's import has no run copy, an
  // enciphered one's carries its key.
  const std::string set = windows_form(absolute_job_path(path));
  if (set.empty()) {
    show_message(parent, text_id::import_file_missing, wxOK | wxICON_WARNING);
    return import_outcome::refused;
  }
  const job_start_status started =
      enciphered ? StartScriptJob("import", import_key_script(desktop_state::get().typed_key),
                                  set, parent)
                 : StartEngineJob("import", run_copy_reference(new_job_key()), set, parent);
  return started == job_start_status::started ? import_outcome::started
                                              : import_outcome::refused;
}

int ImportBackupSetFile(wxWindow* parent) {
  wxFileDialog ask(parent, "Import from file",
                   wxString::FromUTF8(chooser_folder(desktop_state::get().program_folder)), "",
                   wxString::FromUTF8(std::string(app_title) + string_text(text_id::set_filter)),
                   wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (ask.ShowModal() != wxID_OK) return 0;
  switch (import_set_file(ask.GetPath().utf8_string(), parent)) {
    case import_outcome::started:
    case import_outcome::key_cancelled:
      return 1;
    case import_outcome::unreadable:
      return -1;
    case import_outcome::refused:
      break;
  }
  return 0;
}

namespace {

int run_job_of(const std::vector<std::string>& args) {
  constexpr int not_run = 1;
  const command_line_job job = parse_command_line(args);
  const job_verdict verdict = validate_job(job);
  if (verdict.what != job_verdict::no_job) DebugTrace("Command-line job: " + job.job_path);
  switch (verdict.what) {
    case job_verdict::no_job:
      return no_command_line_job;
    case job_verdict::refused:
      show_message(nullptr, verdict.message, wxOK | wxICON_WARNING);
      return not_run;
    case job_verdict::ask:
      if (show_message(nullptr, verdict.message, wxYES_NO | wxICON_QUESTION) != wxID_YES)
        return not_run;
      break;
    case job_verdict::run:
      break;
  }
  if (job.mode == job_mode::backup_dest || job.mode == job_mode::backup_defa)
    return run_destination_job(job) ? 0 : not_run;
  if (job.mode == job_mode::import_set)
    return import_set_file(job.job_path, nullptr) == import_outcome::started ? 0 : not_run;
  const std::string path = absolute_job_path(job.job_path);
  std::string bytes;
  if (!read_job_file(path, bytes, nullptr)) return not_run;
  if (const std::string refusal = restore_set_refusal(bytes); !refusal.empty()) {
    show_text(nullptr, refusal + "\nNo job was started.", wxOK | wxICON_WARNING);
    return not_run;
  }
  return start_job_file(command_activity(job), path, bytes, nullptr) ? 0 : not_run;
}

}  // namespace

int run_command_line_job(const std::vector<std::string>& args) {
  const int status = run_job_of(args);
  if (status != no_command_line_job)
    DebugTrace(status == 0 ? "Command-line job handed to the engine" : "No command-line job run");
  return status;
}

void run_saved_backup_job(wxWindow* parent) {
  wxFileDialog ask(parent, "Run backup job",
                   wxString::FromUTF8(job_chooser_folder(desktop_state::get().program_folder,
                                                         shared_folder::backup_scripts)),
                   "",
                   wxString::FromUTF8(std::string(app_title) + string_text(text_id::job_filter)),
                   wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (ask.ShowModal() != wxID_OK) return;
  const std::string path = ask.GetPath().utf8_string();
  std::string bytes;
  if (!read_job_file(path, bytes, parent)) return;
  bool known = true;
  const std::string activity = job_file_activity(bytes, known);
  if (!known) {
    show_message(parent, text_id::backup_needs_qkp, wxOK | wxICON_WARNING);
    return;
  }
  start_job_file(activity, path, bytes, parent);
}

}  // namespace qr::desktop

namespace qr::desktop {

bool RunSavedBackupScript(const std::string& script_path, bool verify, wxWindow* parent) {
  std::string bytes;
  if (!read_job_file(host_path_of(script_path), bytes, parent)) return false;
  return start_job_file(verify ? "backupverify" : "backup", script_path, bytes, parent);
}

}  // namespace qr::desktop
