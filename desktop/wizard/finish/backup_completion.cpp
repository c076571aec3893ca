#include "desktop/wizard/finish/backup_completion.h"

#include <filesystem>
#include <system_error>

#include "desktop/app/private_file.h"
#include "desktop/schedule/record_text.h"
#include "foundation/job_key.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"

namespace qr::desktop {
namespace {

using schedule::put;
using schedule::schedule_kind;

// The scheduler runs the job from its Windows path; a host path is taken through the drive
// map. Empty when it lies on no drive.
std::string scheduled_script_path(const std::string& path) {
  if (path.size() > 1 && path[1] == ':') return path;
  std::u16string windows;
  if (fs::to_windows_path(path, windows) != fs::ok) return {};
  return fs::to_utf8(windows);
}

}  // namespace

schedule_kind completion_kind(int index) {
  if (index < 0 || index >= completion_type_count) return schedule_kind::one_time;
  return schedule_kind(index + 1);
}

int completion_index(schedule_kind kind) { return kind == schedule_kind::none ? 0 : int(kind) - 1; }

std::string completion_schedule_key(std::time_t now) { return job_key_of(now - now % 60 - 60); }

std::string fill_completion_request(const completion_choices& choices,
                                    const std::string& script_path, std::time_t now,
                                    _QR_SCH_REC& request) {
  const std::time_t start = schedule::start_time(choices.start);
  if (start == std::time_t(-1) || !schedule::start_accepted(start, now))
    return schedule::past_start_text;
  if (choices.job_name.empty() || choices.job_name == " ") return schedule::no_job_text;
  if (std::string message = schedule::check_entry(choices.entry); !message.empty()) return message;
  // Fields of fixed length: a name or path that does not fit is refused, never cut, so the
  // schedule never runs another file than the one chosen.
  if (choices.job_name.size() >= sizeof request.SchName) return long_schedule_name_text;
  const std::string script = scheduled_script_path(script_path);
  if (script.empty()) return no_script_path_text;
  if (script.size() >= sizeof request.scriptpath) return long_script_path_text;

  request.action = schedule::action_add;
  schedule::apply_entry(choices.entry, request);
  put(request.scriptpath, script);
  put(request.SchName, choices.job_name);
  request.StartDate = int32_t(start);
  put(request.RecID, completion_schedule_key(now));
  request.bOverwrite = choices.overwrite ? 1 : 0;
  request.iQuorvigilInd = 0;
  return {};
}

finish_outcome finish_completion(const completion_choices& choices, const completion_job& job,
                                 std::time_t now, completion_progress& progress,
                                 schedule::schedule_service& scheduler, backup_runner& runner,
                                 _QR_SCH_REC& request) {
  if (!choices.backup_now && !choices.backup_later) return {false, no_backup_time_text};
  const bool schedule_wanted = choices.backup_later && !progress.scheduled;
  const bool run_wanted = choices.backup_now && !progress.started;
  if (!schedule_wanted && !run_wanted) return {true, {}};  // done by an earlier Finish
  // The overview page may have failed to write the job: nothing is run or scheduled for a job
  // file that is not there.
  std::error_code ignored;
  const std::string host = host_path_of(job.script_path);
  if (host.empty() || !std::filesystem::is_regular_file(host, ignored))
    return {false, missing_script_text + job.script_path};
  if (schedule_wanted) {
    _QR_SCH_REC filled = request;
    if (std::string message = fill_completion_request(choices, job.script_path, now, filled);
        !message.empty())
      return {false, message};
    if (std::string message = schedule::send_request(scheduler, filled); !message.empty())
      return {false, message};
    request = filled;
    progress.scheduled = true;
  }
  if (run_wanted) {
    if (!runner.run(job.script_path, job.destination, job.verify)) return {false, {}};
    progress.started = true;
  }
  return {true, {}};
}

}  // namespace qr::desktop
