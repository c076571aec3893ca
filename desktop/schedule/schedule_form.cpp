/*
 * Takes a schedule from the dialog's choices to the service's answer. form_of_settings builds the
 * form of a schedule being edited, fill_request checks a form and copies it into a request, and
 * send_request sends that request and puts a refusal into words for the user. The shared request
 * and settings are single objects that live as long as the program, so a field that no step writes
 * keeps what an earlier use left in it.
 */
#include "desktop/schedule/schedule_form.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "desktop/app/private_file.h"
#include "desktop/schedule/record_text.h"
#include "foundation/job_key.h"
#include "scheduler/planner_codes.h"

namespace qr::desktop::schedule {
namespace {

// The user's words for a refusal of the scheduler.
std::string refusal_text(int code) {
  namespace c = planner::code;
  switch (code) {
    case c::bad_interval: return "The scheduler refused the schedule: its interval is below 1.";
    case c::bad_day_of_month:
      return "The scheduler refused the schedule: the day of the month must be from 1 to 31.";
    case c::no_weekday:
      return "The scheduler refused the schedule: a weekly schedule needs at least one day.";
    case c::no_start_time:
      return "The scheduler refused the schedule: its start is not a valid local time.";
    case c::bad_job_key: return "The scheduler refused the schedule: its key is not valid.";
    case c::bad_schedule_type:
      return "The scheduler refused the schedule: it does not know its frequency.";
    case c::schedule_running:
      return "The schedule's job is running: it cannot be changed now.";
    case c::failed:
      return "The schedule can no longer be changed: it is not waiting for its next run, or it "
             "was deleted.";
    // A code without a text of its own is shown by number, so a new planner code still reaches the
    // user in some form.
    default: {
      char text[120];
      std::snprintf(text, sizeof text, "The scheduler could not store the schedule (code %d).",
                    code);
      return text;
    }
  }
}

}  // namespace

_QR_SCH_REC& shared_schedule_request() {
  static _QR_SCH_REC request{};
  return request;
}

_QR_SCH_SETTINGS& shared_schedule_settings() {
  static _QR_SCH_SETTINGS settings{};
  return settings;
}

std::time_t start_time(const picked_time& picked) {
  std::tm local{};
  local.tm_year = picked.year - 1900;
  local.tm_mon = picked.month - 1;
  local.tm_mday = picked.day;
  local.tm_hour = picked.hour;
  local.tm_min = picked.minute;
  // With -1, mktime works out whether daylight saving applies on that date; a fixed 0 would shift
  // a summer start by the daylight saving offset. mktime also carries days over instead of
  // refusing them, so 31 April becomes 1 May.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

picked_time picked_of(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

bool start_accepted(std::time_t start, std::time_t now) {
  // A picked time has no seconds, so the current minute is already up to 59 seconds behind `now`;
  // the extra 60 gives the user time to press Save. With now = 1000, the minute began at 960 and
  // the earliest accepted start is 900.
  return start >= now - now % 60 - 60;
}

void begin_request(_QR_SCH_REC& request, bool caller_set_script_path) {
  if (!caller_set_script_path) put(request.scriptpath, "");
}

std::string job_name_of_path(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  // Only the last extension goes, so "daily.full.qkp" gives "daily.full". A dot in first place is
  // kept, since cutting there would leave an empty name.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

schedule_form form_of_settings(const _QR_SCH_SETTINGS& settings, std::time_t now) {
  schedule_form form;
  form.editing = true;
  form.script_path = text_of(settings.strScriptPath);
  form.job_name = job_name_of_path(form.script_path);
  // The blank is the form's mark for no job chosen, which fill_request refuses.
  if (form.job_name.empty()) form.job_name = " ";
  form.overwrite = settings.bOverwrite != 0;
  form.entry = entry_of_settings(settings);
  form.start = picked_of(settings.lNextRunDate == -1 ? now : std::time_t(settings.lNextRunDate));
  return form;
}

std::string fill_request(const schedule_form& form, const _QR_SCH_SETTINGS& settings,
                         _QR_SCH_REC& request, std::time_t now,
                         const std::string& backup_scripts_folder) {
  // All checks come before the first write to `request`, so a refused form leaves it as it was.
  if (form.entry.kind == schedule_kind::none) return no_frequency_text;
  const std::time_t start = start_time(form.start);
  // mktime's -1 for a time it cannot represent is reported with the same message as a start in the
  // past.
  if (start == std::time_t(-1) || !start_accepted(start, now)) return past_start_text;
  if (form.job_name.empty() || form.job_name == " ") return no_job_text;
  if (std::string message = check_entry(form.entry); !message.empty()) return message;

  request.StartDate = int32_t(start);
  request.bOverwrite = form.overwrite ? 1 : 0;
  put(request.SchName, form.job_name);
  apply_entry(form.entry, request);
  std::string script = form.script_path;
  // A job chosen by name alone has no path yet: the folder "C:\Jobs\" and the name "Daily" give
  // "C:\Jobs\Daily.qkp". The folder must end in its backslash, as none is added here.
  if (script.empty()) script = backup_scripts_folder + form.job_name + ".qkp";
  put(request.scriptpath, script);
  // Both branches replace RecID, so a key from an earlier use of the request is never sent: an
  // edit carries the key of the schedule in `settings`, a new schedule gets one made from `now`.
  if (form.editing) {
    request.action = action_modify;
    put(request.RecID, text_of(settings.strRecID));
  } else {
    request.action = action_add;
    put(request.RecID, job_key_of(now));
  }
  return {};
}

std::string send_request(schedule_service& service, _QR_SCH_REC& request) {
  // Clears the code of an earlier send, so that an old refusal left in a reused request is not
  // read as the answer to this one.
  request.RetCode = 0;
  // Two layers can fail: the call itself, explained by the service's last error, and the
  // scheduler's decision, which arrives in RetCode and means something only when the call
  // succeeded.
  if (service.SchUpdate(request) != control::s_ok) {
    std::string why = service.last_error();
    return "The service did not take the schedule." + (why.empty() ? "" : "\n" + why);
  }
  if (request.RetCode != planner::code::done) return refusal_text(request.RetCode);
  return {};
}

bool job_writes_to_tape(const std::string& host_path, std::string* problem) {
  // The file the user picked, read only when it is a regular file: a pipe picked in the
  // chooser would otherwise hold the dialog until someone wrote to it.
  std::string text;
  const read_result read = read_private_file(host_path, text);
  // A missing file counts as not writing to tape and is not reported. `problem` is written only on
  // the other failures, so the caller should pass it in empty.
  if (problem && read != read_result::read && read != read_result::missing)
    *problem = read_failure_text(read, host_path);
  return read == read_result::read && text.find(tape_marker) != std::string::npos;
}

}  // namespace qr::desktop::schedule
