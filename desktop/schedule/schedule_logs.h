#pragma once
// The scheduled jobs and job logs dialogs without their windows: the schedules that have
// logged runs, the runs of one of them, and the deletion of log rows.
//
// A run is named by what the log stores, its job key (or its stamp "YYYYMMDDhh:mm:00" and its
// result): never by the text a user's locale shows for it. Deleting log rows is the service's
// decision (administrators only): the request goes first, and only once the service has
// deleted the row is the run's job made to point at no log (its LOG_PTH blanked), so that a
// refused deletion changes nothing.

#include <string>
#include <vector>

#include "desktop/schedule/schedule_service.h"

namespace qr::desktop::schedule {

struct logged_schedule {
  std::string name;
  int table_type = 0;
};
struct logged_run {
  std::string stamp;  // stored form
  int status = 0;
  std::string job_key;
};

// The schedules with logged runs, by name and then type. False when a call failed.
bool read_logged_schedules(schedule_service& service, std::vector<logged_schedule>& rows);
// The runs of one schedule, newest first. False when a call failed.
bool read_runs(schedule_service& service, const logged_schedule& schedule,
               std::vector<logged_run>& runs);

// Deletes the log row of one run, then blanks its job's log path. A run is named by its job
// key; a run that had no job (a missed run, whose key is no job key) by its stamp and result. "" on success, else the
// message for the user (the service's refusal among them).
std::string delete_run(schedule_service& service, job_table& jobs,
                       const logged_schedule& schedule, const logged_run& run);
// Deletes every log row of a schedule, then blanks the log paths of their jobs.
std::string delete_schedule_logs(schedule_service& service, job_table& jobs,
                                 const logged_schedule& schedule);

// The label of the logs dialog: the job name, "/ " and the type text.
std::string logs_label(const logged_schedule& schedule);

// The request actions and listings of the log dialogs.
inline constexpr int32_t action_delete_logs = 5;
inline constexpr int32_t action_delete_run = 6;
inline constexpr int32_t action_delete_job_run = 7;
inline constexpr int32_t list_logged = 1;
inline constexpr int32_t list_runs = 2;
inline constexpr int32_t list_run_keys = 3;

inline constexpr char select_job_text[] =
    "You must select a backup job or click on Cancel to exit schedule logs.";
inline constexpr char select_log_text[] =
    "You must select a log or click on Cancel to exit schedule logs.";
inline constexpr char delete_jobs_question[] =
    "Are you sure you want to delete the selected scheduled backup job(s)?";
inline constexpr char delete_logs_question[] =
    "Are you sure you want to delete the selected log file(s)?";
// What the two lists say while they are empty.
inline constexpr char no_logged_jobs_hint[] =
    "No scheduled backup job has logged a run yet. Runs appear here once a schedule has run.";
inline constexpr char no_logged_runs_hint[] = "No run of this job is logged.";

}  // namespace qr::desktop::schedule
