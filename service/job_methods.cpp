// The control object's job, status and device methods: each forwards to the engine after the
// guard of the engine's start-up and the check of the caller against the job's owner.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "engine/current_job.h"
#include "engine/job_state.h"
#include "engine/qrkernel.h"
#include "engine/script/job_script.h"
#include "engine/script/script_check.h"
#include "engine/script/script_sections.h"
#include "platform/fs/special_folders.h"
#include "platform/security/groups.h"
#include "platform/security/identity_table.h"
#include "platform/security/thread_identity.h"
#include "service/control_object.h"
#include "service/priorities.h"

namespace qr::host {
namespace {

ipc::bus_reply not_initialised() { return failure(e_fail, "The engine is not initialised."); }

// The job key sits after "~x/" in the run copy's path: eight lower-case hexadecimal digits,
// since it names files the job removes.
constexpr size_t key_offset = 3;
constexpr size_t key_length = 8;

bool has_job_key(const _QR_JOBINFO& info) {
  const std::string path = field_text(info.xmlfile);
  return path.size() >= key_offset + key_length &&
         engine::is_job_key(path.substr(key_offset, key_length));
}

// The run copy a client hands over, looked at with the client's rights before its job is
// admitted: a file that no job script could be (far too large, far too many nodes, not XML)
// is refused at once, never read into the service's memory. A copy that is missing or cannot
// be read goes on to the job, whose log says so; the job's reader keeps to the same limits.
std::string run_copy_problem(const sec::identity& caller, const _QR_JOBINFO& info) {
  const std::string reference = field_text(info.xmlfile);
  const std::string key = reference.substr(key_offset, key_length);
  if (engine::is_scriptless_activity(unistr(field_text(info.activity).c_str())) ||
      reference != "~x/" + key + ".xml")
    return "";
  const sec::identity_scope as_caller(caller);
  const std::string path = fs::program_folder_host() + "/" + key + ".xml";
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  const engine::script_verdict verdict = engine::check_job_script(fd);
  ::close(fd);
  if (verdict == engine::script_verdict::unreadable) return "";
  return engine::script_verdict_text(verdict, reference);
}

// A job that is refused leaves nothing in the program folder: the run copy its client left
// ("~x/<key>.xml") is removed, since no job will. It is removed as the caller, below the
// program folder's descriptor, without following a link, and only when it is a plain file of
// the caller's own: the program folder is sticky, so what another user put under that name
// (or swapped in after the look) is never the caller's to remove. A caller whose identity
// cannot be taken removes nothing.
void remove_refused_run_copy(const sec::identity& caller, const _QR_JOBINFO& info) {
  const std::string reference = field_text(info.xmlfile);
  const std::string name = reference.substr(key_offset);
  const std::string key = reference.substr(key_offset, key_length);
  if (reference != "~x/" + key + ".xml") return;
  // The copy of a job that runs under the same key is that job's, however often it is sent.
  engine::job_state& state = engine::shared_job_state();
  if (engine::atomic_flag_of(state.JobInProgress).load() != 0 &&
      field_text(state.CurJobInfo.cjobid) == key)
    return;
  const sec::identity_scope as_caller(caller);
  if (as_caller.taken() != sec::result::ok && sec::current_identity().uid != caller.uid) return;
  const int folder =
      ::open(fs::program_folder_host().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
      st.st_uid == caller.uid)
    ::unlinkat(folder, name.c_str(), 0);
  ::close(folder);
}

// Jobs run from a command line or a schedule show no progress window.
bool shows_progress(const _QR_JOBINFO& info) {
  const std::string activity = field_text(info.activity);
  return activity != "schedule" && activity != "command_backup" &&
         activity != "command_backupverify";
}

}  // namespace

void control_object::remember_owner(uint32_t uid) { last_owner_.store(uid); }

bool control_object::owns_job(const sec::identity& caller) {
  if (sec::is_administrator(caller)) return true;
  sec::identity owner;
  const uint32_t handle = engine::the_job().identity_handle.load();
  if (handle != 0 && sec::find_identity(handle, owner) == sec::result::ok)
    return owner.uid == caller.uid;
  return last_owner_.load() == int64_t(caller.uid);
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
  if (!has_job_key(info))
    return failure(e_invalidarg, "The job's run copy must be named by eight lower-case "
                                 "hexadecimal digits.");
  if (const std::string problem = run_copy_problem(call.caller, info); !problem.empty()) {
    remove_refused_run_copy(call.caller, info);
    return failure(e_invalidarg, problem + " The job was not started.");
  }
  info.showProgress = shows_progress(info) ? 1 : 0;
  std::memcpy(info.cjobid, info.xmlfile + key_offset, key_length);
  info.cjobid[key_length] = 0;
  const int rc = start_job(call.caller, info);
  if (rc != 0) {
    remove_refused_run_copy(call.caller, info);
    return failure(e_fail, rc == 3 ? "A job is already running." : "The engine refused the job.");
  }
  return record_reply(info);
}

ipc::bus_reply control_object::job_stop(const ipc::bus_call& call) {
  if (!engine::engine_initialised()) return not_initialised();
  if (!owns_job(call.caller))
    return failure(e_accessdenied, "Only the job's owner or an administrator may stop it.");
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
  if (!owns_job(call.caller))
    return failure(e_accessdenied, "Only the job's owner or an administrator may read it.");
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
  if (!owns_job(call.caller))
    return failure(e_accessdenied, "Only the job's owner or an administrator may read it.");
  QrJobGetInfo(&info);
  return record_reply(info);
}

ipc::bus_reply control_object::job_get_email(const ipc::bus_call& call) {
  _QR_EMAIL_INFO mail{};
  if (!first_record(call, mail)) return wrong_size<_QR_EMAIL_INFO>(call.member);
  if (!owns_job(call.caller))
    return failure(e_accessdenied, "Only the job's owner or an administrator may read it.");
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
  // The set file is read with the caller's rights, never the service's.
  const sec::identity_scope as_caller(call.caller);
  if (as_caller.taken() != sec::result::ok && sec::current_identity().uid != call.caller.uid)
    return failure(e_accessdenied, "The set file cannot be opened as the caller.");
  std::string path = arg<std::string>(call, 0);
  int answer = 0;
  int rc = 0;
  if (call.member == "IsKeyCorrect") {
    std::string key = arg<std::string>(call, 1);
    rc = QrIsKeyCorrect(reinterpret_cast<unsigned char*>(path.data()),
                        reinterpret_cast<unsigned char*>(key.data()), &answer);
  } else {
    rc = QrIsDrCompatible(reinterpret_cast<unsigned char*>(path.data()), &answer);
  }
  if (rc != 0) return failure(e_invalidarg, "The set file cannot be read.");
  return {{int32_t(answer)}, {}};
}

}  // namespace qr::host
