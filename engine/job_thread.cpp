#include "engine/job_thread.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/current_job.h"
#include "engine/engine_settings.h"
#include "engine/job_dispatcher.h"
#include "engine/job_end.h"
#include "engine/job_fault.h"
#include "engine/job_notice.h"
#include "engine/job_owners.h"
#include "engine/job_state.h"
#include "engine/mail_password.h"
#include "foundation/job_log.h"
#include "foundation/path_names.h"
#include "foundation/registry_values.h"
#include "foundation/run_copy.h"
#include "foundation/unc_files.h"
#include "platform/fs/path_mapping.h"
#include "platform/process/thread_messages.h"
#include "platform/security/identity_table.h"
#include "platform/security/privileges.h"
#include "platform/security/thread_identity.h"

namespace qr::engine {
namespace {

// The version text's buffer held 30 bytes.
constexpr size_t version_length = 29;

// The job threads of the process. Each is joined once it has ended (the next start reaps the
// ended ones), so a thread's own state is gone before anyone goes on; the record is never
// destroyed, since a host may end while a job thread still runs.
struct job_runner {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> ended;
};

struct live_threads {
  std::mutex lock;
  std::vector<job_runner> runners;
  uint32_t last_handle = 0;
};

live_threads& live() {
  static live_threads* const l = new live_threads;
  return *l;
}

std::string host_path_of(const unistr& windows_path) {
  std::string host;
  return fs::to_host_path(windows_path.view(), host) == fs::ok ? host : std::string();
}

// Serves the job's thread messages until the job ends; nothing in the job posts to it yet,
// but the job's parts may rely on a thread that serves them.
class message_pump {
 public:
  message_pump() : thread_([this] { run(); }) {
    std::unique_lock hold(lock_);
    ready_.wait(hold, [this] { return id_ != 0; });
  }
  ~message_pump() {
    proc::post_thread_message(id_, proc::thread_message{proc::quit_message, 0, 0});
    thread_.join();
  }

 private:
  void run() {
    {
      std::lock_guard hold(lock_);
      id_ = proc::current_thread_id();
    }
    ready_.notify_one();
    proc::thread_message m;
    while (true) {
      if (!proc::wait_message(m, std::chrono::milliseconds(1000))) continue;
      if (m.id == proc::quit_message) break;
      proc::dispatch_message(m);
    }
  }

  std::mutex lock_;
  std::condition_variable ready_;
  uint32_t id_ = 0;
  std::thread thread_;
};

unistr program_version() {
  std::string version = registry_read_value(unistr(product_key_path), version_value).str();
  if (version.size() > version_length) version.resize(version_length);
  return unistr(version.c_str());
}

// Names the job log, hands the log writer the file made for it and its header, and returns
// the log's path.
unistr prepare_job_log(current_job& job) {
  const unistr macro = job_log_macro(job.start_time);
  set_log_main_path(macro);
  set_log_main_file(job.log_file);
  job.log_file = -1;
  const unistr path(expand_path(macro));
  unistr header;
  unistr::format(header, "Quorkeeper Log - Version %s - %s (%s)\n", program_version().utf8(),
                 local_time_text().utf8(), path.utf8());
  set_log_header_text(header);
  return path;
}

// The run copy of the job's script is the service's (foundation/run_copy.h): the service
// removes it, whoever's job it was.
void remove_script_copy(const current_job& job) {
  if (!is_script_copy_path(job.script_path, job.job_key)) return;
  const sec::service_scope as_service;
  remove_run_copy(job.job_key);
}

// The job's own copy of what the notice needs, taken before the next job may start. The
// password leaves the shared settings and the process's copy here.
job_notice take_notice(current_job& job, const unistr& log_path,
                       const std::optional<sec::identity>& user) {
  job_notice notice;
  notice.log_write_opt = job.params.log_write_opt;
  notice.log_notify_opt = job.params.log_notify_opt;
  notice.print_log = job.params.print_log;
  notice.infos = log_info_count();
  notice.warnings = log_warning_count();
  notice.errors = log_error_count();
  notice.mail = job.mail;
  notice.log_path = host_path_of(log_path);
  notice.user = user;
  if (notice.mail.auth_state != 0) {
    if (!notice.mail.password.empty())
      keep_mail_password(notice.mail.password);
    else
      notice.mail.password = kept_mail_password();
  }
  job.mail.password.assign(job.mail.password.size(), '\0');
  job.mail.password.clear();
  job.mail.send_mail = false;
  shared_job_state().email.bSendMail = 0;
  return notice;
}

// Signals the job's end as it goes, also when a fault leaves the job's body.
struct end_signal_after_log {
  end_signal_after_log() = default;
  end_signal_after_log(const end_signal_after_log&) = delete;
  end_signal_after_log& operator=(const end_signal_after_log&) = delete;
  ~end_signal_after_log() {
    if (!outcome_written()) write_outcome(true);
    signal_job_end();
  }
};

// The job's body: returns what the notice needs, and admits the next job.
job_notice run_job() {
  current_job& job = the_job();
  job_state& s = shared_job_state();
  message_pump pump;
  const unistr log_path = prepare_job_log(job);
  job.log_path = log_path;
  std::snprintf(s.email.strAttachment, sizeof s.email.strAttachment, "%s", log_path.utf8());

  const uint32_t handle = job.identity_handle.load();
  std::optional<sec::identity> user;
  bool refused = false;
  if (handle != 0) {
    sec::identity who;
    refused = sec::find_identity(handle, who) != sec::result::ok ||
              sec::take_identity(who) != sec::result::ok;
    if (!refused) {
      user = who;
      // Every job asks for the backup privilege; an operator's job keeps it while it acts as
      // its user, anyone else's goes without.
      sec::keep_privilege(who, sec::privilege::backup);
    }
  }
  {
    // Declared first, so ended last: whoever learns of the job's end reads its whole log.
    const end_signal_after_log signal_end;
    log_scope job_object(unistr(""));
    if (refused) {
      log_level_line(log_level_error,
                     "The job's user identity could not be taken on; the job was not run.\n");
      write_outcome(true);
    } else {
      run_dispatcher();
    }
    remove_script_copy(job);
    atomic_flag_of(s.hJobThread).store(0);
  }
  // A log that could not be kept cannot say so itself: the job ended with errors, and the
  // process's error output (the service's journal, a driver's terminal) names the file.
  if (const std::string trouble = log_trouble(); !trouble.empty())
    std::fprintf(stderr, "The job's log could not be kept: %s\n", trouble.c_str());
  // A log the job does not keep goes once it has ended (the service's, like its folder).
  if (!refused && job.params.log_write_opt == 0) {
    const sec::service_scope as_service;
    unc_remove(log_path);
  }
  // Every identity the job took, also one a fault left taken, goes back with it.
  while (sec::holds_identity() && sec::give_back_identity() == sec::result::ok) {
  }
  // Whose the sets the job recorded under keys of their own are, written where only root
  // writes (job_owners.h).
  if (!refused) record_job_owner(job, user ? user->uid : uint32_t(::geteuid()));
  job_notice notice = take_notice(job, log_path, user);
  if (handle != 0) sec::release_identity(handle);
  uint32_t released = handle;
  job.identity_handle.compare_exchange_strong(released, 0);
  atomic_flag_of(s.JobAdmitted).store(0);
  return notice;
}

void job_thread(std::shared_ptr<std::atomic<bool>> ended) {
  atomic_flag_of(shared_job_state().jobThreadID).store(static_cast<uint32_t>(::gettid()));
  // The job's own faults end the job (run_dispatcher); one in what comes after its log has
  // ended is named in the service's journal and ends this thread, never the service.
  run_job_body([] { notify(run_job()); },
               [] { std::fprintf(stderr, "A job's thread ended on an internal error.\n"); });
  ended->store(true);
}

}  // namespace

void start_job_thread() {
  live_threads& l = live();
  std::lock_guard hold(l.lock);
  std::erase_if(l.runners, [](job_runner& r) {
    if (!r.ended->load()) return false;
    r.thread.join();
    return true;
  });
  uint32_t handle = ++l.last_handle;
  if (handle == 0) handle = ++l.last_handle;
  job_state& s = shared_job_state();
  atomic_flag_of(s.jobThreadID).store(0);
  atomic_flag_of(s.hJobThread).store(handle);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  l.runners.push_back(job_runner{std::thread(job_thread, ended), ended});
}

void wait_for_job_threads() {
  live_threads& l = live();
  std::vector<job_runner> runners;
  {
    std::lock_guard hold(l.lock);
    runners.swap(l.runners);
  }
  for (job_runner& r : runners) r.thread.join();
}

}  // namespace qr::engine
