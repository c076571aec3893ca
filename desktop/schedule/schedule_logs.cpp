/*
 * Lists logged schedules and their runs, and deletes log rows while keeping the job table in step.
 * The listings all go through list_all, which asks the service for one row per call, and the
 * deletions through send_deletion. The job table's log paths are blanked only after the service
 * has confirmed the deletion, so a failed one leaves them untouched.
 */
#include "desktop/schedule/schedule_logs.h"

#include <cstring>

#include "desktop/schedule/record_text.h"
#include "desktop/schedule/schedule_codes.h"
#include "foundation/job_key.h"
#include "scheduler/planner_codes.h"

namespace qr::desktop::schedule {
namespace {

// Runs a listing to its end, handing each row to `take`. False when a call failed.
template <class Take>
bool list_all(schedule_service& service, _QR_SCH_QUEUE query, Take take) {
  // Each pass sends a fresh copy of the same query, so the place in the listing is not carried by
  // the query. A RetCode of 1 brings a row, a negative one is a failure, and any other value ends
  // the listing. The guard stops a service that never reports an end: after 100000 rows the result
  // is false. Rows taken before a failure stay with the caller, so a false result can come with a
  // partly filled list.
  for (int guard = 0; guard < 100000; ++guard) {
    _QR_SCH_QUEUE q = query;
    q.RetCode = 1;
    if (service.SchDisplayQueue(q) != control::s_ok || q.RetCode < 0) return false;
    if (q.RetCode != 1) return true;
    take(q);
  }
  return false;
}

_QR_SCH_QUEUE query_of(const logged_schedule& schedule, int32_t listing) {
  _QR_SCH_QUEUE q{};
  put(q.strScheduleName, schedule.name);
  q.iRecType = schedule.table_type;
  q.iAction = listing;
  return q;
}

// Sends a deletion of `schedule`'s log rows (the action and what names the rows are set):
// "" when the service deleted them, else what the user is told.
std::string send_deletion(schedule_service& service, const logged_schedule& schedule,
                          _QR_SCH_REC& request) {
  put(request.SchName, schedule.name);
  // Log rows are named by the tables' code, not by the numbering request_type gives: a weekly
  // schedule is sent here as 5, not 3.
  request.RecType = schedule.table_type;
  const control::hresult result = service.SchUpdate(request);
  if (result != control::s_ok) {
    const std::string why = service.last_error();
    return "The service did not delete the log." + (why.empty() ? "" : "\n" + why);
  }
  if (request.RetCode != planner::code::done)
    return "The scheduler found no such log row (code " + std::to_string(request.RetCode) + ").";
  return {};
}

// A run without a job (a missed run) has no row to change: that is no failure.
void blank_paths(job_table& jobs, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) jobs.blank_log_path(key);
}

}  // namespace

bool read_logged_schedules(schedule_service& service, std::vector<logged_schedule>& rows) {
  rows.clear();
  // The query carries an empty name and type 0, since this listing is not tied to one schedule.
  return list_all(service, query_of({}, list_logged), [&](const _QR_SCH_QUEUE& q) {
    rows.push_back({text_of(q.strScheduleName), q.iRecType});
  });
}

bool read_runs(schedule_service& service, const logged_schedule& schedule,
               std::vector<logged_run>& runs) {
  runs.clear();
  return list_all(service, query_of(schedule, list_runs), [&](const _QR_SCH_QUEUE& q) {
    runs.push_back({text_of(q.strLastRun), q.iLastStatus, text_of(q.strRecID)});
  });
}

std::string delete_run(schedule_service& service, job_table& jobs,
                       const logged_schedule& schedule, const logged_run& run) {
  _QR_SCH_REC request{};
  // A run with a proper job key is deleted by that key. Without one, its stamp and status have to
  // pick out the row, along with the schedule's name and type that send_deletion adds.
  if (is_job_key(run.job_key, job_key_form::made)) {
    request.action = action_delete_job_run;
    put(request.RecID, run.job_key);
  } else {
    request.action = action_delete_run;
    put(request.strDate, run.stamp);
    request.status = run.status;
  }
  std::string told = send_deletion(service, schedule, request);
  // A run deleted by stamp and status has no usable key, so there is no job row to look up for it.
  if (told.empty() && request.action == action_delete_job_run) blank_paths(jobs, {run.job_key});
  return told;
}

std::string delete_schedule_logs(schedule_service& service, job_table& jobs,
                                 const logged_schedule& schedule) {
  // The keys are collected before the deletion because the deleted rows can no longer supply them.
  // If the listing fails, nothing is deleted, as the job rows to blank would be unknown.
  std::vector<std::string> keys;
  if (!list_all(service, query_of(schedule, list_run_keys),
                [&](const _QR_SCH_QUEUE& q) { keys.push_back(text_of(q.strRecID)); }))
    return "The service did not list the logs.\n" + service.last_error();
  _QR_SCH_REC request{};
  request.action = action_delete_logs;
  std::string told = send_deletion(service, schedule, request);
  if (told.empty()) blank_paths(jobs, keys);
  return told;
}

std::string logs_label(const logged_schedule& schedule) {
  // A schedule named "Payroll" with table code 5 is labelled "Payroll/ Weekly".
  return schedule.name + "/ " + table_type_text(schedule.table_type);
}

}  // namespace qr::desktop::schedule
