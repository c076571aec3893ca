// Admitting a job: one at a time, and the next only once the last job thread has removed its
// script copy and ended its log.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "engine/current_job.h"
#include "engine/device_list.h"
#include "engine/engine_codes.h"
#include "engine/job_end.h"
#include "engine/job_owners.h"
#include "engine/job_state.h"
#include "engine/job_thread.h"
#include "engine/qrkernel.h"
#include "foundation/job_key.h"
#include "foundation/log_folder.h"
#include "platform/fs/guarded_open.h"
#include "platform/fs/program_folder_layout.h"
#include "platform/security/identity_table.h"
#include "platform/security/reader_acl.h"

namespace qr::engine {
namespace {

void set_job_key(const std::string& key) {
  std::snprintf(atimekey, sizeof atimekey, "%s", key.c_str());
}

// A job's log is named by its start second, and a job without a key of its own takes the
// start second as its key: two jobs of one process never share a start second, so a job
// started in the second its predecessor ended gets the next one.
int64_t unique_start_time() {
  static std::atomic<int64_t> last{0};
  int64_t now = static_cast<int64_t>(std::time(nullptr));
  int64_t previous = last.load();
  do {
    if (now <= previous) now = previous + 1;
  } while (!last.compare_exchange_weak(previous, now));
  return now;
}

// The log is the service's (it is made here, before the job takes its user's identity, and
// written through this descriptor): the job's user reads it, no other member does.
void let_job_user_read(int fd, int32_t identity_handle) {
  sec::identity who;
  if (identity_handle == 0 || sec::find_identity(uint32_t(identity_handle), who) != sec::result::ok)
    who.uid = 0;
  // Where the file system keeps no ACL, root alone reads it.
  (void)sec::grant_job_readers(fd, who.uid);
}

// A start second whose log name no other job has taken: the log file is made here, so a job
// of another process on the same program folder (a second driver, the service) that starts
// in the same second takes the next free second instead of writing into this job's log. The
// logs folder is made when it is missing, so a new program folder's first jobs take their
// names the same way. On an installed system only root makes names there, so no member can
// take a second ahead. The made file's descriptor goes to the job's log in `log_file`: the
// log writes through it and never opens the name again.
int64_t start_time_with_own_log(int32_t identity_handle, int& log_file) {
  log_file = -1;
  int64_t start = unique_start_time();
  std::string refusal;
  const int folder = open_log_folder(job_log_macro(start), refusal);
  // Without its folder the job's log names what was wrong with it.
  if (folder < 0) return start;
  // Bounded: a folder that refuses new files is the log writer's to report.
  for (int tries = 0; tries < 100000; ++tries, start = unique_start_time()) {
    fs::guard_result why;
    const int fd =
        fs::guarded_openat(folder, start_time_text(start) + ".txt", O_WRONLY | O_CREAT | O_EXCL,
                           fs::entry_rule{}, why, fs::own_file_mode);
    if (fd >= 0) {
      let_job_user_read(fd, identity_handle);
      log_file = fd;
      break;
    }
    if (why.verdict != fs::guard_verdict::failed || why.error != EEXIST) break;
  }
  ::close(folder);
  return start;
}

// Once a job has ended (its completion event is set) its thread still removes the script
// copy and closes the log before the next job is admitted. A caller that starts its next job
// on the completion event waits for that short tail rather than being told a job runs.
bool admit_job(job_state& s) {
  constexpr auto tail_limit = std::chrono::seconds(10);
  constexpr auto poll = std::chrono::milliseconds(5);
  const auto give_up = std::chrono::steady_clock::now() + tail_limit;
  for (;;) {
    int32_t free_slot = 0;
    if (atomic_flag_of(s.JobAdmitted).compare_exchange_strong(free_slot, 1)) return true;
    if (atomic_flag_of(s.JobInProgress).load() != 0) return false;
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(poll);
  }
}

}  // namespace
}  // namespace qr::engine

using namespace qr::engine;

extern "C" {

QR_KERNEL_API int QrJobStart(_QR_JOBINFO* request) {
  if (!engine_initialised()) return engine_not_initialised;
  job_state& s = shared_job_state();
  if (!admit_job(s)) return engine_job_running;
  {
    // From here on a stop is this job's; none made before it counts.
    std::lock_guard lock(stop_flags_mutex());
    atomic_flag_of(s.StopImmed).store(0);
    atomic_flag_of(s.StopAfterFile).store(0);
    atomic_flag_of(s.JobInProgress).store(1);
  }
  announce_job_start();

  ensure_device_list(s.devlist);
  std::memset(&s.jobstat, 0, sizeof s.jobstat);
  // The last job's mail settings are never taken for this one's, whatever its script says.
  std::memset(&s.email, 0, sizeof s.email);
  atomic_flag_of(s.iSysState).store(system_state_none);

  current_job& job = the_job();
  _QR_JOBINFO copy = *request;
  copy.activity[sizeof copy.activity - 1] = 0;
  copy.xmlfile[sizeof copy.xmlfile - 1] = 0;
  copy.scriptpath[sizeof copy.scriptpath - 1] = 0;
  job.activity = copy.activity;
  job.script_path = copy.xmlfile;
  job.identity_handle.store(static_cast<uint32_t>(copy.ljobid));

  job.start_time = start_time_with_own_log(copy.ljobid, job.log_file);
  s.jobstat.starttime = static_cast<int32_t>(job.start_time);
  job.start_time_text = start_time_text(job.start_time);

  // The service chooses each job's key (one no set, schedule or file of the catalogue holds)
  // and names it in cjobid; other callers' keys come from the script path.
  copy.cjobid[sizeof copy.cjobid - 1] = 0;
  job.job_key = qr::is_job_key(copy.cjobid, qr::job_key_form::made)
                    ? std::string(copy.cjobid)
                    : job_key_from_script_path(copy.xmlfile, job.start_time);
  set_job_key(job.job_key);
  job.recorded_keys.clear();
  record_starting_job_owner(job);
  std::snprintf(copy.cjobid, sizeof copy.cjobid, "%s", job.job_key.c_str());
  std::memcpy(request->cjobid, copy.cjobid, sizeof copy.cjobid);
  s.CurJobInfo = copy;

  start_job_thread();
  publish_job_state();
  return engine_ok;
}

QR_KERNEL_API int EngineExec(const char* activity, const char* script_path) {
  if (!engine_initialised()) return engine_not_initialised;
  current_job& job = the_job();
  job.activity = activity;
  job.script_path = script_path;
  job.job_key = job_key_from_script_path(script_path, static_cast<int64_t>(std::time(nullptr)));
  set_job_key(job.job_key);
  return engine_ok;
}

}  // extern "C"
