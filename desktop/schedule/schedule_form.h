#pragma once
// The Schedule Options dialog without its window: what the user chose, the checks of Save in
// their order, the request they fill, and what the service's answer means.
//
// The program keeps one schedule request (shared_schedule_request) that the backup view, the
// wizard and this dialog fill; a caller may preset its script path before the dialog opens.
// A dialog whose caller did not set the path starts by clearing it, so that no path an
// earlier caller left behind is scheduled by accident (begin_request).

#include <ctime>
#include <string>

#include "control/control_records.h"
#include "desktop/schedule/frequency_entry.h"
#include "desktop/schedule/schedule_service.h"

namespace qr::desktop::schedule {

// The program's schedule request and the settings of the schedule being edited.
_QR_SCH_REC& shared_schedule_request();
_QR_SCH_SETTINGS& shared_schedule_settings();

// A picked local date and time (month 1 to 12).
struct picked_time {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0;
};
// The time value of a picked local time, seconds 0, daylight saving as the system decides.
std::time_t start_time(const picked_time& picked);
// The picked form of a time value: the current time plus an hour for a new schedule, the
// next run of an edited one.
picked_time picked_of(std::time_t time);
// Whether a start may be sent at `now`: not earlier than a minute before the current minute.
bool start_accepted(std::time_t start, std::time_t now);

struct schedule_form {
  bool editing = false;        // modify the schedule of the settings record
  std::string job_name = " ";  // " ": no job chosen yet
  std::string script_path;     // the job file the schedule runs (a Windows path)
  bool overwrite = false;
  frequency_entry entry;
  picked_time start;
};

// At each opening of the dialog: forgets a script path an earlier caller left in the request
// unless this dialog's caller set it.
void begin_request(_QR_SCH_REC& request, bool caller_set_script_path);

// The form of a schedule being edited, from its settings: the job name is the script's file
// name without folder and extension, the start its next run (now when it has none).
schedule_form form_of_settings(const _QR_SCH_SETTINGS& settings, std::time_t now);

// The job name of a job file path (Windows or host form): its file name without the folder
// and the extension.
std::string job_name_of_path(const std::string& path);

// Save's checks, in order, and the request they fill: the message of the first check that
// fails ("" when all pass, and `request` is then ready to send). `backup_scripts_folder` (a
// Windows path ending in a backslash) names the job file of a name chosen without a path.
std::string fill_request(const schedule_form& form, const _QR_SCH_SETTINGS& settings,
                         _QR_SCH_REC& request, std::time_t now,
                         const std::string& backup_scripts_folder);

// The service's answer to a filled request: "" when the schedule was stored, else what the
// user is told (the dialog then stays open).
std::string send_request(schedule_service& service, _QR_SCH_REC& request);

// Whether the job file at `host_path` writes to tape (it holds the tape marker); false when
// it cannot be read, and then, when something other than a readable file has its name (a
// pipe, a device, a folder), `problem` says so, naming it.
bool job_writes_to_tape(const std::string& host_path, std::string* problem = nullptr);
inline constexpr char tape_marker[] = "<devinfo type=\"Tape\"";

// The messages of Save's checks.
inline constexpr char no_frequency_text[] =
    "You must select a backup job schedule frequency or click on Cancel to exit settings.";
inline constexpr char past_start_text[] =
    "You must select a start date and time that are in the future or click on Cancel to exit "
    "settings.";
inline constexpr char no_job_text[] =
    "You must select a backup job or click on Cancel to exit settings.";

// The request actions of the Schedule Options dialog.
inline constexpr int32_t action_add = 0;
inline constexpr int32_t action_modify = 1;

}  // namespace qr::desktop::schedule
