#include "desktop/app/window/command_line_run.h"

#include <filesystem>
#include <system_error>

#include <wx/filedlg.h>

#include "catalog/qrcatalog.h"
#include "desktop/app/command_line_job.h"
#include "desktop/app/desktop_texts.h"
#include "desktop/app/job_request.h"
#include "desktop/app/private_file.h"
#include "desktop/app/run_copy.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/job_start.h"
#include "desktop/app/window/message.h"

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

// Copies the job file into a fresh run copy and starts it. A file that cannot be read or
// copied is reported and nothing is started.
void start_job_file(const std::string& activity, const std::string& job_path,
                    const std::string& bytes, wxWindow* parent) {
  const run_copy copy =
      create_run_copy(desktop_state::get().program_folder, bytes, new_job_key());
  if (copy.result != write_result::written) {
    show_text(parent, write_failure_text(copy.result, copy.host_path), wxOK | wxICON_WARNING);
    return;
  }
  if (StartEngineJob(activity, run_copy_reference(copy.key), job_path, parent) !=
      job_start_status::started) {
    std::error_code ignored;
    std::filesystem::remove(copy.host_path, ignored);
  }
}

bool read_job_file(const std::string& path, std::string& bytes, wxWindow* parent) {
  if (read_whole_file(path, bytes)) return true;
  show_text(parent, "The job file " + path + " cannot be read; no job was started.",
            wxOK | wxICON_WARNING);
  return false;
}

}  // namespace

bool run_command_line_job(const std::vector<std::string>& args) {
  const command_line_job job = parse_command_line(args);
  const job_verdict verdict = validate_job(job);
  switch (verdict.what) {
    case job_verdict::no_job:
      return false;
    case job_verdict::refused:
      if (verdict.message == unsupported_destination_job)
        show_text(nullptr,
                  "Backing up a path to a destination from the command line is not available. "
                  "Save the job in the backup view and run its job file.",
                  wxOK | wxICON_WARNING);
      else
        show_message(nullptr, verdict.message, wxOK | wxICON_WARNING);
      return true;
    case job_verdict::run:
      break;
  }
  const std::string path = absolute_job_path(job.job_path);
  std::string bytes;
  if (!read_job_file(path, bytes, nullptr)) return true;
  // A job run again replaces its earlier catalogue entries. The path is passed as a value,
  // never pasted into the filter.
  if (QueryBackupTableByUI("SCRIPT_PTH", path.c_str(), "") == 0) DeleteBackupUI();
  start_job_file(command_activity(job), path, bytes, nullptr);
  return true;
}

void run_saved_backup_job(wxWindow* parent) {
  wxFileDialog ask(parent, "Run backup job",
                   wxString::FromUTF8(desktop_state::get().program_folder), "",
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
