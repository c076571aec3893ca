// The control object's schedule methods over QrPlanner. A schedule belongs to the user who
// registered it (its runs are that user's jobs, scheduler/schedule_registration.h); who may add,
// change, delete, pause or read one, and delete the schedule log, is the table's
// (service/bus_rights.h) to say.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string_view>

#include "engine/job_state.h"
#include "engine/set_rights.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "platform/fs/special_folders.h"
#include "scheduler/planner_codes.h"
#include "scheduler/qrplanner.h"
#include "scheduler/schedule_kinds.h"
#include "scheduler/schedule_registration.h"
#include "service/bus_rights.h"
#include "service/control_object.h"
#include "service/engine_startup.h"
#include "service/schedule_calls.h"

namespace qr::host {
namespace {

// The table's row of a SchUpdate action; null for an action SchUpdate does nothing for.
const bus_right* right_of_action(int32_t action) {
  namespace act = schedule_action;
  static constexpr struct {
    int32_t action;
    std::string_view row;
  } rows[] = {{act::add, "add"},
              {act::modify, "modify"},
              {act::remove, "delete"},
              {act::status, "status"},
              {act::sort, "sort"},
              {act::delete_logs, "delete logs"},
              {act::delete_log_row, "delete logs"},
              {act::delete_log_of_job, "delete logs"},
              {act::find_log_job, "find a log's job"}};
  for (const auto& named : rows)
    if (named.action == action) return bus_right_of("SchUpdate", named.row);
  return nullptr;
}

enum queue_listing : int32_t {
  list_schedules = 0,
  list_logged_schedules = 1,
  list_log_rows = 2,
  list_log_job_ids = 3,
};

constexpr int32_t start_scheduler_code = 1;

// The key a new schedule of user `uid` is registered under: the one asked for, unless the set
// rights close it to her (another's set, or one found on a shared medium with no user); then
// a fresh one. Each timed run's job key is its schedule's, and a run's start records its key
// as the registering user's: a schedule under the key of another's set would make that set
// hers. (Another row of the key still gets the planner's own fresh key.)
std::string schedule_key(const std::string& wanted, uint32_t uid) {
  const auto closed = [uid](std::string_view key) { return !engine::key_open_to(key, uid); };
  return closed(wanted) ? planner::NewJobKey("", closed) : wanted;
}

// The owner of a job script (a Windows path); the link itself when it is one.
std::optional<uint32_t> script_owner(const std::string& script) {
  std::string host;
  if (fs::to_host_path(fs::from_utf8(script), host) != fs::result::ok) return std::nullopt;
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return st.st_uid;
}

// The record that a schedule's runs are `user`'s jobs, of `script`: a regular file that no one
// else may write, reached with no link at any step, and whose owner the table lets the
// schedule's user register (her own alone, an administrator's request included). Nothing, with
// why, when it may not be registered.
std::optional<planner::schedule_registration> registration_for(uint32_t user,
                                                               const std::string& script,
                                                               std::string& why) {
  planner::schedule_registration r;
  r.user = user;
  const int fd = planner::open_schedule_script(script, r.script, why);
  if (fd < 0) return std::nullopt;
  ::close(fd);
  // Asked for the schedule's user, whoever changes the schedule.
  if (!may_touch(*bus_right_of("SchUpdate", "add"), caller_roles{.uid = user}, {r.script.owner}))
    why = script + " belongs to user " + std::to_string(r.script.owner) + ".";
  else if (r.script.others_write)
    why = script + " may be written by others than its owner.";
  else
    return r;
  return std::nullopt;
}

// Why the caller may not act as `right` says on the schedule `id`: "" when the table lets her
// act on it as its owner's: the user who registered it, or for a schedule registered before
// registrations were recorded, the owner of its script (looked at within the call's bound, as
// it may lie on a hung mount). A schedule that does not exist is no one's: the planner's own
// answer tells the caller so. One whose settings cannot be read (the table locked or
// unreadable) may be anyone's, and stays as it is.
std::string schedule_refusal(named_reads& reads, const sec::identity& caller, const std::string& id,
                             const bus_right& right) {
  const caller_roles roles = roles_of(caller);
  const std::string only_owner = touch_refusal(right);
  if (may_touch_anyones(right, roles)) return "";
  if (const auto registered = planner::find_registration(id))
    return may_touch(right, roles, {registered->user}) ? "" : only_owner;
  planner::ScheduleSettings s{};
  id.copy(s.recId, sizeof s.recId - 1);
  const int read = planner::GetScheduleSettings(s);
  if (read == planner::code::not_found) return "";
  if (read != planner::code::done) return only_owner;
  const std::string script = field_text(s.scriptPath);
  const named_read<std::optional<uint32_t>> owner = reads.run<std::optional<uint32_t>>(
      caller.uid, script, [script] { return script_owner(script); });
  if (!owner.result) return owner.refusal;
  return may_touch(right, roles, {*owner.result}) ? "" : only_owner;
}

// registration_for(`user`, `script`) within the call's bound, for `caller`: nothing, with why,
// when it may not be registered or its script could not be looked at in time.
std::optional<planner::schedule_registration> registration_in_time(named_reads& reads,
                                                                   uid_t caller, uint32_t user,
                                                                   const std::string& script,
                                                                   std::string& why) {
  struct found {
    std::optional<planner::schedule_registration> registration;
    std::string why;
  };
  const named_read<found> looked = reads.run<found>(caller, script, [user, script] {
    found f;
    f.registration = registration_for(user, script, f.why);
    return f;
  });
  if (!looked.result) {
    why = looked.refusal;
    return std::nullopt;
  }
  why = looked.result->why;
  return looked.result->registration;
}

ipc::bus_reply refused(const std::string& what) { return failure(e_accessdenied, what); }

bool is_status_request(int32_t status) {
  using planner::schedule_status;
  return status == status_value(schedule_status::paused) ||
         status == status_value(schedule_status::released) ||
         status == status_value(schedule_status::queued);
}

}  // namespace

ipc::bus_reply control_object::schedule_method(const ipc::bus_call& call) {
  const sec::identity& who = call.caller;
  if (call.member == "SchControl") {
    if (!engine::engine_initialised()) return failure(e_fail, "The engine is not initialised.");
    if (arg<int32_t>(call, 0) == start_scheduler_code) {
      open_schedule_tables(fs::program_folder_host());
      planner::StartScheduler(nullptr);
    }
    return {};
  }
  if (call.member == "SchUpdate") {
    _QR_SCH_REC rec{};
    if (!first_record(call, rec)) return wrong_size<_QR_SCH_REC>(call.member);
    const std::string id = field_text(rec.RecID);
    const std::string script = field_text(rec.scriptpath);
    const bus_right* right = right_of_action(rec.action);
    std::optional<int> rc;
    switch (rec.action) {
      case schedule_action::add: {
        std::string why;
        const auto registration = registration_in_time(named_reads_, who.uid, who.uid, script, why);
        if (!registration) return refused("A schedule runs a script of its owner's: " + why);
        const planner::registering as_caller(*registration);
        const std::string key = schedule_key(id, who.uid);
        std::snprintf(rec.RecID, sizeof rec.RecID, "%s", key.c_str());
        rc = add_schedule(rec);
        break;
      }
      case schedule_action::modify: {
        if (const std::string why = schedule_refusal(named_reads_, who, id, *right); !why.empty())
          return refused(why);
        // The runs stay the jobs of whoever registered the schedule, an administrator's
        // change included.
        const auto registered = planner::find_registration(id);
        std::string why;
        const auto registration = registration_in_time(
            named_reads_, who.uid, registered ? registered->user : who.uid, script, why);
        if (!registration) return refused("A schedule runs a script of its owner's: " + why);
        const planner::registering as_owner(*registration);
        rc = modify_schedule(rec);
        break;
      }
      case schedule_action::remove:
        if (const std::string why = schedule_refusal(named_reads_, who, id, *right); !why.empty())
          return refused(why);
        rc = planner::DeleteSchedule(id.c_str());
        break;
      case schedule_action::status: {
        if (!is_status_request(rec.status))
          return failure(e_invalidarg, "A schedule may only be paused, released or run now.");
        if (const std::string why = schedule_refusal(named_reads_, who, id, *right); !why.empty())
          return refused(why);
        int status = rec.status;
        rc = planner::UpdateScheduleStatus(id.c_str(), status);
        rec.status = status;
        break;
      }
      case schedule_action::sort:
        rc = planner::SortScheduleTable(rec.SortColumn, rec.SortAscendInd);
        break;
      case schedule_action::delete_logs:
      case schedule_action::delete_log_row:
      case schedule_action::delete_log_of_job: {
        if (!may_touch(*right, roles_of(who), {std::nullopt}))
          return refused(touch_refusal(*right));
        const std::string name = field_text(rec.SchName);
        int type = rec.RecType, status = rec.status;
        if (rec.action == schedule_action::delete_log_of_job)
          rc = planner::DeleteScheduleLog(id.c_str());
        else
          rc = planner::DeleteSchLogRecord(
              name.c_str(),
              rec.action == schedule_action::delete_logs ? " " : field_text(rec.strDate).c_str(),
              type, status, rec.action == schedule_action::delete_log_row ? 1 : 0);
        rec.RecType = type;
        rec.status = status;
        break;
      }
      case schedule_action::find_log_job: {
        const std::string name = field_text(rec.SchName);
        const std::string date = field_text(rec.strDate);
        int type = rec.RecType, status = rec.status;
        char found[sizeof rec.RecID] = {};
        rc = planner::GetScheduleLogRecID(name.c_str(), date.c_str(), type, status, found);
        rec.RecType = type;
        rec.status = status;
        copy_field(rec.RecID, found);
        break;
      }
      default:
        break;
    }
    if (rc) rec.RetCode = *rc;
    return record_reply(rec);
  }
  if (call.member == "SchDisplayQueue") {
    _QR_SCH_QUEUE q{};
    if (!first_record(call, q)) return wrong_size<_QR_SCH_QUEUE>(call.member);
    planner::caller_context context = 0;
    {
      const std::lock_guard hold(lock_);
      context = client(call.sender).context;
    }
    planner::DisplayQueueInfo info{};
    int rc = 0;
    switch (q.iAction) {
      case list_schedules:
        info.checkForChanges = q.iCheckForChangesInd;
        rc = planner::DisplayQueue(info, context);
        break;
      case list_logged_schedules:
        info.mode = 1;
        rc = planner::DisplayLogs(info, context);
        break;
      case list_log_rows:
      case list_log_job_ids:
        copy_field(info.name, q.strScheduleName);
        info.recType = q.iRecType;
        info.mode = q.iAction;
        rc = q.iAction == list_log_rows ? planner::DisplayLogs(info, context)
                                        : planner::GetScheduleLogRecIDs(info, context);
        break;
      default:
        return record_reply(q);
    }
    q.RetCode = rc;
    if (rc >= 1) {
      copy_field(q.strRecID, info.recId);
      if (q.iAction == list_schedules || q.iAction == list_logged_schedules) {
        copy_field(q.strScheduleName, info.name);
        q.iRecType = info.recType;
      }
      if (q.iAction == list_schedules || q.iAction == list_log_rows) {
        copy_field(q.strLastRun, info.lastRun);
        q.iLastStatus = info.lastStatus;
      }
      if (q.iAction == list_schedules) {
        copy_field(q.strNextRun, info.nextRun);
        q.iStatus = info.status;
        q.iChangeInd = info.changeInd;
      }
    }
    return record_reply(q);
  }
  if (call.member == "SchGetSettings") {
    _QR_SCH_SETTINGS out{};
    if (!first_record(call, out)) return wrong_size<_QR_SCH_SETTINGS>(call.member);
    planner::ScheduleSettings s{};
    copy_field(s.recId, out.strRecID);
    const int rc = planner::GetScheduleSettings(s);
    if (rc == 1) {
      if (const std::string why = schedule_refusal(named_reads_, who, field_text(out.strRecID),
                                                   *bus_right_of(call.member));
          !why.empty())
        return refused(why);
    }
    out.RetCode = rc;
    copy_field(out.strScriptPath, s.scriptPath);
    out.iRecType = s.recType;
    copy_field(out.strSchName, s.name);
    out.lNextRunDate = s.nextRun;
    out.iTimeBetweenBackups = s.interval;
    for (int d = 0; d < 7; ++d) out.iDayOfWeek[d] = s.dayOfWeek[d];
    out.iDayOfMonth = s.dayOfMonth;
    out.bOverwrite = s.overwrite;
    return record_reply(out);
  }
  return failure(e_notimpl, call.member + " is not implemented by this service.");
}

}  // namespace qr::host
