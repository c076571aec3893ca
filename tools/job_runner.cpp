#include "tools/job_runner.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "engine/engine_codes.h"
#include "engine/qrkernel.h"
#include "foundation/job_key.h"
#include "foundation/job_script_limits.h"
#include "foundation/path_roots.h"
#include "foundation/run_copy.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "platform/os/whole_write.h"
#include "platform/sync/event.h"
#include "platform/sync/wait.h"

namespace qr::tools {
namespace {

sync::event& job_complete() {
  static sync::event e;
  return e;
}

// A fresh job key: eight lower-case hex digits.
std::string new_job_key() {
  static std::mt19937 random(std::random_device{}());
  return job_key_of(random());
}

std::string megabytes(int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace

void wait_for_job_thread() {
  for (int i = 0; i < 1200 && (QrJobState()->JobAdmitted != 0 || QrJobState()->hJobThread != 0); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
}

bool prepare_host() {
  static sync::event schedule_complete;
  if (!sync::succeeded(job_complete().create(engine::job_complete_event_name,
                                             sync::reset_mode::automatic, false)))
    return false;
  if (!sync::succeeded(schedule_complete.create(engine::schedule_complete_event_name,
                                                sync::reset_mode::automatic, false)))
    return false;
  QrJobState()->gInitialized = 1;
  return true;
}

std::string progress_text(const _QR_JOBSTATUS& s, double seconds) {
  // While a job runs its items count as processed; they count as finished at its end.
  const int64_t files = std::max(s.files_finished, s.files_processed);
  const int64_t bytes = std::max(s.bytes_finished, s.bytes_processed);
  const double rate = seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
  // A job that selects nothing ahead (a verify, an import) shows what it has done only.
  const std::string of_files = s.files_selected > 0 ? "/" + std::to_string(s.files_selected) : "";
  const std::string of_bytes = s.files_selected > 0 ? " of " + megabytes(s.bytes_selected) : "";
  char text[200];
  std::snprintf(text, sizeof text, "%-8s files %lld%s  %s%s  %.1f MB/s", s.task,
                static_cast<long long>(files), of_files.c_str(), megabytes(bytes).c_str(),
                of_bytes.c_str(), rate / 1e6);
  return text;
}

job_result run_job(const std::string& activity, const std::string& script, bool show_progress,
                   const std::string& scriptpath) {
  job_result result;
  result.key = new_job_key();
  const int bytes = ::memfd_create("job script", MFD_CLOEXEC);
  const bool copied =
      bytes >= 0 && os::write_whole(bytes, script) &&
      make_run_copy(result.key, bytes, job_script_limits.bytes) == run_copy_made::made;
  if (bytes >= 0) ::close(bytes);
  if (!copied) {
    result.started = engine::engine_failed;
    return result;
  }
  _QR_JOBINFO request{};
  std::snprintf(request.activity, sizeof request.activity, "%s", activity.c_str());
  std::snprintf(request.xmlfile, sizeof request.xmlfile, "%s",
                run_copy_reference(result.key).c_str());
  std::snprintf(request.scriptpath, sizeof request.scriptpath, "%s", scriptpath.c_str());
  request.showProgress = 1;
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // The last job may still be closing its log: the engine answers "busy" until it has.
  for (int i = 0; i < 600; ++i) {
    result.started = QrJobStart(&request);
    if (result.started != engine::engine_job_running) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (result.started != engine::engine_ok) {
    remove_run_copy(result.key);
    return result;
  }
  const bool tty = show_progress && ::isatty(STDOUT_FILENO);
  double last_line = 0;
  while (sync::wait_one(job_complete(), 200) != sync::wait_object_0) {
    // Ctrl+C stops the job as the service's stop does; the job then ends as a stopped one.
    if (!result.interrupted && interrupted()) {
      result.interrupted = true;
      QrJobStop(engine::stop_now);
      std::fprintf(stderr, "\nqrjob: Ctrl+C: stopping the job\n");
    }
    if (!show_progress) continue;
    QrJobGetStatus(&result.status);
    if (tty) {
      std::printf("\r%-79s", progress_text(result.status, elapsed()).c_str());
      std::fflush(stdout);
    } else if (elapsed() - last_line >= 5) {
      last_line = elapsed();
      std::printf("%s\n", progress_text(result.status, elapsed()).c_str());
    }
  }
  // The event comes before the job thread has written the log's totals and closed it.
  wait_for_job_thread();
  result.seconds = elapsed();
  QrJobGetStatus(&result.status);
  // The job names its log in the mail settings it publishes, as the file a mail attaches.
  const _QR_EMAIL_INFO& mail = QrJobState()->email;
  const std::string windows(mail.strAttachment, strnlen(mail.strAttachment, sizeof mail.strAttachment));
  fs::to_host_path(fs::from_utf8(windows), result.log);
  if (tty) std::printf("\r%-79s\r", "");
  return result;
}

}  // namespace qr::tools
