// The control object's job, status and device methods: each forwards to the engine after the
// guard of the engine's start-up. Whose job the caller may steer or read is asked as the call
// arrives (service/bus_rights.h).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "engine/current_job.h"
#include "engine/job_state.h"
#include "engine/qrkernel.h"
#include "engine/script/job_script.h"
#include "engine/script/script_check.h"
#include "engine/script/script_sections.h"
#include "engine/set_rights.h"
#include "foundation/job_key.h"
#include "foundation/job_script_limits.h"
#include "foundation/run_copy.h"
#include "platform/fs/special_folders.h"
#include "platform/security/identity_table.h"
#include "platform/security/thread_identity.h"
#include "scheduler/qrplanner.h"
#include "service/control_object.h"
#include "service/priorities.h"
#include "service/work_in_time.h"

namespace qr::host {
namespace {

ipc::bus_reply not_initialised() { return failure(e_fail, "The engine is not initialised."); }

// The old form of a script's reference, a run copy the client made in the program folder:
// "~x/" and eight lower-case hexadecimal digits (a key the job may keep when it is free).
constexpr size_t key_offset = 3;

std::string requested_key(const _QR_JOBINFO& info) {
  const std::string path = field_text(info.xmlfile);
  const std::string key = path.substr(std::min(path.size(), key_offset), job_key_length);
  return path == "~x/" + key + ".xml" && is_job_key(key, job_key_form::made) ? key : "";
}

// The keys of the hand-overs under way: no other hand-over chooses one of them while its run
// copy is being made (it may not stand yet). A key is held until everything working on it let
// it go, a copy left behind at its hand-over's deadline too; the set outlives whatever else
// such a copy might outlive.
class keys_in_hand {
 public:
  bool holds(std::string_view key) {
    const std::lock_guard hold(lock_);
    return keys_.count(std::string(key)) != 0;
  }
  std::shared_ptr<void> hold(const std::string& key) {
    const std::lock_guard hold(lock_);
    keys_.insert(key);
    return std::shared_ptr<void>(nullptr, [this, key](void*) {
      const std::lock_guard gone(lock_);
      keys_.erase(key);
    });
  }

 private:
  std::mutex lock_;
  std::set<std::string> keys_;
};

keys_in_hand& hand_over_keys() {
  static keys_in_hand* const keys = new keys_in_hand;
  return *keys;
}

// The job's key, chosen by the service: the one the request names when nothing holds it (no
// set, schedule, job folder, run copy or stage, nor the running job, nor another hand-over,
// nor a set recorded as another user's or found on a shared medium with no user recorded),
// else a new one. Nobody can bring a job of theirs into another's folder or rows by naming its
// key, nor become the recorded user of another's set, or of nobody's, on a tape or disc.
std::string choose_job_key(const _QR_JOBINFO& info, const sec::identity& caller) {
  const std::string running = field_text(engine::shared_job_state().CurJobInfo.cjobid);
  return planner::NewJobKey(requested_key(info), [&](std::string_view key) {
    return key == running || hand_over_keys().holds(key) || !engine::key_open_to(key, caller.uid);
  });
}

// Why a hand-over that could not end by its deadline starts no job.
std::string too_late(const std::string& shown) {
  return "The job script " + shown + " could not be read and checked in time: the service "
         "answers a hand-over within " + std::to_string(hand_over_answer_bound.count()) +
         " seconds of its call.";
}

// What a hand-over's script is found to be: "" when its run copy of `key` is made and may
// run; else why not, naming the script as `shown`, and nothing is kept.
std::string copy_and_check(const std::string& key, int script, const std::string& shown) {
  using engine::script_verdict;
  switch (make_run_copy(key, script, job_script_limits.bytes)) {
    case run_copy_made::made:
      break;
    case run_copy_made::too_large:
      return engine::script_verdict_text(script_verdict::too_large, shown);
    case run_copy_made::unreadable:
      return engine::script_verdict_text(script_verdict::unreadable, shown);
    case run_copy_made::not_made:
      return "The job script " + shown + " cannot be copied where the service keeps it.";
  }
  const int copy = open_run_copy(key);
  const script_verdict verdict =
      copy >= 0 ? engine::check_job_script(copy) : script_verdict::unreadable;
  if (copy >= 0) ::close(copy);
  if (verdict == script_verdict::ok) return "";
  remove_run_copy(key);
  return engine::script_verdict_text(verdict, shown);
}

// copy_and_check by `deadline`; nothing when it has not ended by then. The check of a large
// script takes a while too, so the work left behind at the deadline (work_in_time.h) keeps
// what `held` holds (the caller's mark, the key) until it ends, and removes the copy it made.
std::optional<std::string> take_in_time(const std::string& key, int script,
                                        const std::string& shown,
                                        std::chrono::steady_clock::time_point deadline,
                                        std::vector<std::shared_ptr<void>> held) {
  const int own = ::fcntl(script, F_DUPFD_CLOEXEC, 0);
  if (own < 0)
    return engine::script_verdict_text(engine::script_verdict::unreadable, shown);
  return work_in_time<std::string>(
      [key, own, shown] {
        std::string problem = copy_and_check(key, own, shown);
        ::close(own);
        return problem;
      },
      [key](const std::string& problem) {
        if (problem.empty()) remove_run_copy(key);
      },
      deadline, std::move(held));
}

// Takes the script a client hands over (`script`, a descriptor the client opened itself, so
// it reads nothing the client could not) into the service's run copy of `key`, and looks at
// the copy as the job's reader will: a file that no job script could be (far too large, far
// too many nodes, not XML, cut short) is refused at once, never read into the service's
// memory, and nothing is kept. "" when the copy is made; else why not, naming the script as
// `shown`. Whatever is not done by `deadline` is refused.
std::string take_script(int script, const std::string& shown, const std::string& key,
                        std::chrono::steady_clock::time_point deadline,
                        std::vector<std::shared_ptr<void>> held) {
  struct stat st {};
  if (::fstat(script, &st) != 0 || !S_ISREG(st.st_mode))
    return "The job script " + shown + " is no regular file.";
  if (uint64_t(st.st_size) > job_script_limits.bytes)
    return engine::script_verdict_text(engine::script_verdict::too_large, shown);
  const std::optional<std::string> problem =
      take_in_time(key, script, shown, deadline, std::move(held));
  return problem ? *problem : too_late(shown);
}

// The script a JobStart names, opened as the caller: never through a link in the program
// folder, never waiting on a pipe (take_script takes a regular file only). -1 when it cannot
// be opened, with the open's errno in `error`.
int open_named_script(const sec::identity& caller, const std::string& reference, int& error) {
  error = EPERM;
  const sec::identity_scope as_caller(caller);
  if (as_caller.taken() != sec::result::ok && sec::current_identity().uid != caller.uid)
    return -1;
  const std::string path = fs::program_folder_host() + "/" + reference.substr(key_offset);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  error = fd < 0 ? errno : 0;
  return fd;
}

// The old form's run copy, which no job removes now that the service takes a copy of its
// own: removed as the caller, below the program folder's descriptor, without following a
// link, and only when it is a plain file of the caller's own (what another user put under
// that name, or swapped in after the look, is never the caller's to remove). A caller whose
// identity cannot be taken removes nothing.
void remove_old_run_copy(const sec::identity& caller, const std::string& reference) {
  const sec::identity_scope as_caller(caller);
  if (as_caller.taken() != sec::result::ok && sec::current_identity().uid != caller.uid) return;
  const int folder =
      ::open(fs::program_folder_host().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  const std::string name = reference.substr(key_offset);
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
      st.st_uid == caller.uid)
    ::unlinkat(folder, name.c_str(), 0);
  ::close(folder);
}

// What the hand-overs' gate gave the call; nothing for a call that came another way.
const hand_over_gate::pass* pass_of(const ipc::bus_call& call) {
  return dynamic_cast<const hand_over_gate::pass*>(call.pass.get());
}

// Jobs run from a command line or a schedule show no progress window.
bool shows_progress(const _QR_JOBINFO& info) {
  const std::string activity = field_text(info.activity);
  return activity != "schedule" && activity != "command_backup" &&
         activity != "command_backupverify";
}

}  // namespace

void control_object::remember_owner(uint32_t uid) { last_owner_.store(uid); }

std::optional<uint32_t> control_object::job_owner() {
  sec::identity owner;
  const uint32_t handle = engine::the_job().identity_handle.load();
  if (handle != 0 && sec::find_identity(handle, owner) == sec::result::ok) return owner.uid;
  const int64_t last = last_owner_.load();
  return last >= 0 ? std::optional<uint32_t>(uint32_t(last)) : std::nullopt;
}

void control_object::apply_thread_priority() {
  const auto thread =
      static_cast<pid_t>(engine::atomic_flag_of(engine::shared_job_state().jobThreadID).load());
  if (thread > 0)
    set_thread_nice(thread, nice_of_thread(priority_class_.load(), thread_priority_.load()));
}

ipc::bus_reply control_object::job_start(const ipc::bus_call& call) {
  if (!engine::engine_initialised()) return not_initialised();
  _QR_JOBINFO info{};
  if (!first_record(call, info)) return wrong_size<_QR_JOBINFO>(call.member);
  const std::string reference = field_text(info.xmlfile);
  if (engine::is_scriptless_activity(unistr(field_text(info.activity).c_str())))
    return hand_over_job(call.caller, info, -1, reference, pass_of(call));
  if (requested_key(info).empty())
    return failure(e_invalidarg, "The job's run copy must be named by eight lower-case "
                                 "hexadecimal digits.");
  // A script that does not exist starts no job (it would run with no script at all). One
  // the caller cannot open goes on to the job as it is named: the job reads it as its user,
  // and its log says why not.
  int error = 0;
  const int script = open_named_script(call.caller, reference, error);
  if (script < 0 && error == ENOENT)
    return failure(e_invalidarg,
                   "The job script " + reference + " does not exist. The job was not started.");
  ipc::bus_reply reply = hand_over_job(call.caller, info, script, reference, pass_of(call));
  if (script >= 0) ::close(script);
  remove_old_run_copy(call.caller, reference);
  return reply;
}

ipc::bus_reply control_object::job_start_with_script(const ipc::bus_call& call) {
  if (!engine::engine_initialised()) return not_initialised();
  _QR_JOBINFO info{};
  if (!first_record(call, info)) return wrong_size<_QR_JOBINFO>(call.member);
  const auto* script = call.args.size() > 1 ? std::get_if<ipc::bus_fd>(&call.args[1]) : nullptr;
  if (!script || script->get() < 0)
    return failure(e_invalidarg, "JobStartWithScript takes the job's record and its script.");
  const std::string named = field_text(info.xmlfile);
  return hand_over_job(call.caller, info, script->get(), named.empty() ? "handed over" : named,
                       pass_of(call));
}

ipc::bus_reply control_object::hand_over_job(const sec::identity& caller, _QR_JOBINFO& info,
                                             int script, const std::string& shown,
                                             const hand_over_gate::pass* pass) {
  // Its caller is told within the bound, so a job it was told had failed (or that it gave up
  // waiting for) never starts after all.
  const auto deadline =
      pass ? pass->deadline() : std::chrono::steady_clock::now() + hand_over_answer_bound;
  const auto overdue = [&] { return std::chrono::steady_clock::now() >= deadline; };
  std::string key;
  std::shared_ptr<void> key_held;
  {
    // A key is chosen, and held, before the next hand-over looks at which keys are free.
    const std::lock_guard choosing(hand_over_);
    if (overdue())
      return failure(e_fail, "The service was too busy to take this hand-over before its "
                             "answer was due; try again. The job was not started.");
    key = choose_job_key(info, caller);
    key_held = hand_over_keys().hold(key);
  }
  if (script >= 0) {
    if (const std::string problem = take_script(script, shown, key, deadline,
                                                {key_held, pass ? pass->caller_mark() : nullptr});
        !problem.empty())
      return failure(e_invalidarg, problem + " The job was not started.");
    put_text(info.xmlfile, run_copy_reference(key));
  }
  put_text(info.cjobid, key);
  info.showProgress = shows_progress(info) ? 1 : 0;
  const std::lock_guard one_start_at_a_time(hand_over_);
  if (overdue()) {
    if (script >= 0) remove_run_copy(key);
    return failure(e_fail, too_late(shown) + " The job was not started.");
  }
  const int rc = start_job(caller, info);
  if (rc != 0) {
    if (script >= 0) remove_run_copy(key);
    return failure(e_fail, rc == 3 ? "A job is already running." : "The engine refused the job.");
  }
  return record_reply(info);
}

ipc::bus_reply control_object::job_stop(const ipc::bus_call& call) {
  if (!engine::engine_initialised()) return not_initialised();
  QrJobStop(arg<int32_t>(call, 0));
  // A job waiting for its user's answer would see the stop only once it had one: the prompt
  // is answered Cancel now, so that the job ends at once however silent the user's sink.
  if (engine::stop_requested()) cancel_prompts();
  return {};
}

ipc::bus_reply control_object::job_get_status(const ipc::bus_call& call) {
  if (!engine::engine_initialised()) return not_initialised();
  _QR_JOBSTATUS status{};
  if (!first_record(call, status)) return wrong_size<_QR_JOBSTATUS>(call.member);
  QrJobGetStatus(&status);
  return record_reply(status);
}

ipc::bus_reply control_object::job_set_status(const ipc::bus_call& call) {
  if (!engine::engine_initialised()) return not_initialised();
  _QR_JOBSTATUS status{};
  if (!first_record(call, status)) return wrong_size<_QR_JOBSTATUS>(call.member);
  QrJobSetStatus(&status);
  return record_reply(status);
}

ipc::bus_reply control_object::job_get_info(const ipc::bus_call& call) {
  _QR_JOBINFO info{};
  if (!first_record(call, info)) return wrong_size<_QR_JOBINFO>(call.member);
  QrJobGetInfo(&info);
  return record_reply(info);
}

ipc::bus_reply control_object::job_get_email(const ipc::bus_call& call) {
  _QR_EMAIL_INFO mail{};
  if (!first_record(call, mail)) return wrong_size<_QR_EMAIL_INFO>(call.member);
  QrGetEmailInfo(&mail);
  // The mail password never leaves the service.
  std::memset(mail.strPasswd, 0, sizeof mail.strPasswd);
  return record_reply(mail);
}

ipc::bus_reply control_object::progress(const ipc::bus_call&) {
  // The service has no progress window to show or hide.
  if (!engine::engine_initialised()) return not_initialised();
  return {};
}

ipc::bus_reply control_object::get_devices(const ipc::bus_call& call) {
  if (!engine::engine_initialised()) return not_initialised();
  _QR_DEVICES devices{};
  if (!first_record(call, devices)) return wrong_size<_QR_DEVICES>(call.member);
  QrGetDevices(&devices);
  return record_reply(devices);
}

ipc::bus_reply control_object::plugin_query(const ipc::bus_call& call) {
  if (!engine::engine_initialised()) return not_initialised();
  _QR_PLUGINS plugins{};
  if (!first_record(call, plugins)) return wrong_size<_QR_PLUGINS>(call.member);
  QrPluginQuery(&plugins);
  return record_reply(plugins);
}

ipc::bus_reply control_object::get_priority(const ipc::bus_call& call) {
  _QR_STATUS status{};
  if (!first_record(call, status)) return wrong_size<_QR_STATUS>(call.member);
  // The status fields only; the priorities stay as the caller sent them.
  const int32_t process = status.pPriority, thread = status.tPriority;
  if (QrGetStatus(&status) == 0) status.ProgressDialogOpen = 0;
  status.pPriority = process;
  status.tPriority = thread;
  return record_reply(status);
}

ipc::bus_reply control_object::set_priority(const ipc::bus_call& call) {
  _QR_STATUS status{};
  if (!first_record(call, status)) return wrong_size<_QR_STATUS>(call.member);
  priority_class_.store(capped_class(status.pPriority));
  set_process_nice(nice_of_class(priority_class_.load()));
  // A thread priority counts only for a job that runs; the next job gets it again.
  if (engine::atomic_flag_of(engine::shared_job_state().hJobThread).load() != 0) {
    thread_priority_.store(status.tPriority);
    apply_thread_priority();
  }
  return record_reply(status);
}

ipc::bus_reply control_object::set_file_question(const ipc::bus_call& call) {
  if (!engine::engine_initialised()) return not_initialised();
  struct answer {
    enum { read, unreadable, not_as_caller } outcome = read;
    int32_t value = 0;
  };
  const bool key_question = call.member == "IsKeyCorrect";
  const std::string path = arg<std::string>(call, 0);
  const std::string key = key_question ? arg<std::string>(call, 1) : "";
  // The set file is read with the caller's rights, never the service's, on the read's own
  // thread.
  const named_read<answer> asked = named_reads_.run<answer>(
      call.caller.uid, "The set file " + path,
      [caller = call.caller, path = path, key = key, key_question]() mutable {
        const sec::identity_scope as_caller(caller);
        if (as_caller.taken() != sec::result::ok && sec::current_identity().uid != caller.uid)
          return answer{answer::not_as_caller};
        int value = 0;
        const int rc =
            key_question
                ? QrIsKeyCorrect(reinterpret_cast<unsigned char*>(path.data()),
                                 reinterpret_cast<unsigned char*>(key.data()), &value)
                : QrIsDrCompatible(reinterpret_cast<unsigned char*>(path.data()), &value);
        return answer{rc == 0 ? answer::read : answer::unreadable, int32_t(value)};
      });
  if (!asked.result) return failure(e_fail, asked.refusal);
  switch (asked.result->outcome) {
    case answer::not_as_caller:
      return failure(e_accessdenied, "The set file cannot be opened as the caller.");
    case answer::unreadable:
      return failure(e_invalidarg, "The set file cannot be read.");
    case answer::read:
      break;
  }
  return {{asked.result->value}, {}};
}

}  // namespace qr::host
