#pragma once
// The last page of the backup wizard without its window: Backup Now runs the job script the
// overview page wrote (or the saved job picked), Backup Later sends a schedule for it through
// SchUpdate, and Finish may do both.
//
// Finish checks everything first and only then acts, each action once: the schedule is sent
// before the job is started, so a schedule the checks or the service refuse starts no job,
// and what has been done is remembered (completion_progress), so that pressing Finish again
// after a failure neither starts the job a second time nor adds its schedule twice. Every
// failure is told to the user and the page stays.
//
// The schedule request is the program's one shared request (schedule_form.h): the fields
// Backup Later does not write keep the values it last held.

#include <ctime>
#include <string>

#include "control/control_records.h"
#include "desktop/schedule/frequency_entry.h"
#include "desktop/schedule/schedule_form.h"
#include "desktop/schedule/schedule_service.h"

namespace qr::desktop {

// The schedule type list of the page: "One Time", "Hourly", "Daily", "Weekly", "Monthly".
inline constexpr int completion_type_count = 5;
schedule::schedule_kind completion_kind(int index);
int completion_index(schedule::schedule_kind kind);

// What the page holds when Finish is pressed.
struct completion_choices {
  bool backup_now = false;
  bool backup_later = false;
  std::string job_name;         // the schedule's name
  schedule::picked_time start;  // the date picker's day at the time picker's hour and minute
  bool overwrite = false;
  schedule::frequency_entry entry;  // the live frequency page's fields
};

// What Finish reads of the wizard's job.
struct completion_job {
  std::string script_path;  // the job file (a host or Windows path)
  std::string destination;
  bool verify = false;
};

// Backup Now: the program's saved-script runner (RunSavedBackupScript). True when the engine
// took the job; on false the runner has told the user why.
class backup_runner {
 public:
  virtual ~backup_runner() = default;
  virtual bool run(const std::string& script_path, const std::string& destination, bool verify) = 0;
};

// What one wizard run's Finish has done so far; the page forgets it when it is reset.
struct completion_progress {
  bool scheduled = false;
  bool started = false;
};

struct finish_outcome {
  bool finished = false;  // the wizard may close
  std::string message;    // to show (warning) when the page stays; may be empty when the
                          // runner has told the user already
};

// The key of a schedule made at `now`: the current minute less one, as eight lower-case
// hexadecimal digits (two schedules made within one minute share it).
std::string completion_schedule_key(std::time_t now);

// The checks of Finish in order and the request they fill: "" when all pass (the request is
// then ready to send), else the message of the first that fails. `request` is changed only
// when every check passes.
std::string fill_completion_request(const completion_choices& choices,
                                    const std::string& script_path, std::time_t now,
                                    _QR_SCH_REC& request);

// Finish: checks, then the schedule (once), then the job (once).
finish_outcome finish_completion(const completion_choices& choices, const completion_job& job,
                                 std::time_t now, completion_progress& progress,
                                 schedule::schedule_service& scheduler, backup_runner& runner,
                                 _QR_SCH_REC& request);

inline constexpr char no_backup_time_text[] =
    "You must select a backup time, backup now or backup later";
inline constexpr char long_schedule_name_text[] =
    "The backup job name is too long for a schedule: it may have at most 99 characters.";
inline constexpr char long_script_path_text[] =
    "The path of the backup job is too long for a schedule: it may have at most 259 "
    "characters.";
inline constexpr char missing_script_text[] =
    "The backup job was not saved, so it can be neither run nor scheduled: ";
inline constexpr char no_script_path_text[] =
    "The backup job's file lies on no drive the scheduler can reach.";

}  // namespace qr::desktop
