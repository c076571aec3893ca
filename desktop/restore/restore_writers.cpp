/*
 * Checks a restore job, gathers its values into restore_script_fields and passes the finished
 * script to a file or to the host, which starts it. The two writers share common_fields, mail_of
 * and place_inclusions but differ in where the rest comes from: the restore view's takes the
 * default options, the wizard's mostly the job's own record and choices. A missing selection, tape
 * device or folder ends a writer before any value is gathered. Warnings and questions go through
 * the host, and the return code tells the caller how it ended.
 */
#include "desktop/restore/restore_writers.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "catalog/catalog_records.h"
#include "catalog/qrcatalog.h"
#include "desktop/app/key_digits.h"
#include "desktop/app/job_request.h"
#include "desktop/app/private_file.h"
#include "desktop/app/shared_folders.h"
#include "desktop/app/script_values.h"
#include "desktop/restore/restore_script.h"
#include "desktop/restore/restore_texts.h"

namespace qr::desktop {
namespace {

// These two paths stand for plug-in items, not files. place_inclusions compares them with the
// whole path, so "system state" matches and "C:\System State" does not.
constexpr char system_state_path[] = "System State";
constexpr char program_database_path[] = "Program Database";

bool same_text_ignoring_case(const std::string& a, const char* b) {
  return ::strcasecmp(a.c_str(), b) == 0;
}

// Values both writers take from the options and the set.
restore_script_fields common_fields(const OptionsRecord& defaults, const std::string& set_path,
                                    const std::string& set_key, char encrypted,
                                    const std::string& typed_key, ScriptValues& values) {
  // This must run first, since the fields below are read from `values`. The caller owns `values`
  // because both writers still need email_restore_log from it afterwards.
  PrepareScriptValues(defaults, false, values);
  restore_script_fields f;
  f.max_sequence = set_max_sequence(set_path, set_key);
  f.exist_action = values.restore_exists;
  // Anything other than 'Y' counts as not encrypted, and the key digits then stay empty.
  f.encrypt = encrypted == 'Y' ? 'Y' : 'N';
  if (f.encrypt == 'Y') f.key_digits = digit_code(typed_key, digit_form::key_form);
  f.virus = values.virus_check;
  f.virus_action = values.virus_action;
  f.log_write_opt = values.log_write_opt;
  f.log_notify_opt = values.log_notify_opt;
  f.set_path = set_path;
  return f;
}

// The mailinfo element of a record whose mail settings are complete and that keeps a log.
std::optional<restore_mail_fields> mail_of(const OptionsRecord& o, char email,
                                           const std::string& subject) {
  if (!o.EmailComplete || o.Log_Write_Opt == 0) return std::nullopt;
  restore_mail_fields m;
  m.email = email;
  m.from = o.Email_Sender;
  m.send_name = o.Email_Sender_Name;
  m.to = o.Email_Send_To;
  m.cc = o.Email_Send_CC;
  m.smtp_host = o.SMTP_Host;
  m.smtp_auth = o.SMTP_Auth;
  m.user_name = o.Email_User_Nm;
  m.password = o.Email_Passwd;
  m.subject = subject;
  m.retries = o.Retries;
  m.time_interval = o.Timeout_Interval;
  return m;
}

// Sorts the included paths into nodes and the two plug-in items.
void place_inclusions(const restore_selection& s, bool database_abstraction,
                      restore_script_fields& f) {
  // The totals are taken over as counted; they are not reduced when a path becomes an abstraction
  // instead of a node.
  f.files = s.files;
  f.bytes = s.bytes;
  for (const CRestorePathRecord& r : s.included) {
    if (same_text_ignoring_case(r.path, system_state_path))
      f.system_state = restore_abstraction{r};
    else if (database_abstraction && same_text_ignoring_case(r.path, program_database_path))
      f.program_database = restore_abstraction{r};
    else
      f.nodes.push_back(r);
  }
  f.exclusions = s.excluded;
}


// The length is checked first, so a path shorter than four characters is no tape set; "TAPE0" is
// one, since case is ignored.
bool is_tape_set(const std::string& set_path) {
  return set_path.size() >= 4 && ::strncasecmp(set_path.c_str(), "tape", 4) == 0;
}

}  // namespace

std::string restore_date_text(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char text[64] = {};
  ::asctime_r(&local, text);
  // asctime_r ends its text with a line break. The 24 characters before it, as in "Sun Sep 16
  // 01:03:52 1973", are kept so that the date fits on the subject line.
  return std::string(text).substr(0, 24);
}

std::optional<std::string> tape_device_address(const _QR_DEVICES& devices, int index) {
  // The count is capped at the size of the array, so a larger numdevices cannot lead to a read
  // past its end.
  const int count = std::min(devices.numdevices, int32_t(std::size(devices.devtype)));
  if (index < 0 || index >= count || devices.devtype[index] != tape_device_type) return {};
  const char* text = devices.filesys[index];
  // strnlen stops at the end of the field, so an address that fills it without a terminating zero
  // is still read correctly.
  return std::string(text, ::strnlen(text, sizeof devices.filesys[index]));
}

std::optional<int> set_max_sequence(const std::string& set_path, const std::string& set_key) {
  // The path is passed as a value, never pasted into the filter.
  if (QueryBackupTableByUI("BKPSET_PTH", set_path.c_str(), "") != 0) return std::nullopt;
  // `own` comes from the first row whose REC_ID is the set's key, `first` from the first row of
  // all, as a fallback. With rows A (3) and B (5), key B gives 5 and an unlisted key gives 3. An
  // empty listing gives no value, and the script then has no maxseq.
  std::optional<int> first, own;
  Backup row{};
  // The whole listing is read, so the next query starts afresh.
  while (GetQueryResultsBackupUI(row) == 1) {
    if (!first) first = row.MAX_SEQ_NO;
    if (!own && set_key == row.REC_ID) own = row.MAX_SEQ_NO;
  }
  return own ? own : first;
}

int WriteRestoreJobScript(const restore_view_job& job, const restore_options& options,
                          const restore_write_place& place, bool save, const std::string& target,
                          restore_writer_host& host) {
  const OptionsRecord& d = options.defaults;
  if (job.selection.included.empty()) {
    host.warn(restore_refusal_text(restore_message(restore_text_id::nothing_selected), save));
    return restore_refused;
  }
  const bool tape = is_tape_set(job.set_path);
  // Refusing here is what allows tape_device to be dereferenced further down without another test.
  if (tape && (!job.tape_device || job.tape_device->empty())) {
    host.warn(restore_refusal_text(no_tape_device_text, save));
    return restore_refused;
  }

  ScriptValues values;
  restore_script_fields f =
      common_fields(d, job.set_path, job.set_key, job.encrypted, job.typed_key, values);
  // The restore settings the user edits are the defaults; only the custom commands belong to
  // the job.
  f.before_command = options.job.Res_Run_Before;
  f.after_command = options.job.Res_Run_After;
  f.restore_acl = d.Restore_ACL;
  f.print_log = d.Print_Log;
  const std::string subject = restore_message(restore_text_id::log_subject) + " " +
                              restore_date_text(place.now);
  f.mail = mail_of(d, values.email_restore_log, subject);
  if (tape) f.tape = restore_tape_fields{*job.tape_device, job.set_key};
  f.index_file = job.index_path;
  if (d.Restore_Place == restore_to_temporary) f.alternate_folder = d.Restore_Tmp_Loc;
  place_inclusions(job.selection, true, f);

  // The questions are skipped only for a restore to the original location that always overwrites;
  // a restore to a temporary location still asks them.
  const bool overwrite_anyway =
      d.Restore_Place != restore_to_temporary && d.Restore_File_Exist == restore_overwrite_always;
  if (!overwrite_anyway) {
    for (const auto& [item, question] :
         {std::pair{f.system_state.has_value(), restore_text_id::system_state_overwrites},
          std::pair{f.program_database.has_value(), restore_text_id::database_overwrites}}) {
      // A "no" to either question cancels the whole job, not just that item. Nothing has been
      // written or started by then.
      if (item && !host.confirm(question)) {
        host.warn(restore_message(restore_text_id::restore_cancelled));
        return restore_refused;
      }
    }
  }

  const std::string text = restore_script_text(f);
  if (save) {
    // The shared folder of saved restore jobs is used as the service made it.
    if (std::filesystem::path(target).parent_path() ==
        shared_folder_path(place.program_folder, shared_folder::restore_scripts)) {
      // An empty text means the folder is ready; otherwise it is the reason, shown below the
      // general error.
      const std::string problem =
          prepare_shared_folder(place.program_folder, shared_folder::restore_scripts);
      if (!problem.empty()) {
        host.warn(restore_refusal_text(
            restore_message(restore_text_id::cannot_create_job) + "\n" + problem, true));
        return restore_not_saved;
      }
    }
    // The script can hold the mail password and the digits of the key, hence mode 0600, which lets
    // only the owner read and write the file.
    const write_result written = write_private_file(target, text, 0600);
    if (written == write_result::written) return restore_saved;
    host.warn(restore_refusal_text(restore_message(restore_text_id::cannot_create_job) + "\n" +
                                       write_failure_text(written, target),
                                   true));
    return restore_not_saved;
  }
  // When the host does not start the job, the result is the same as for a refusal, and no warning
  // is given here.
  return host.start_job(text) ? restore_started : restore_refused;
}

// `job` is not const because its path lists are emptied once they have been copied into the
// script's fields. The early refusals leave them untouched, so the user can correct the choice and
// try again.
int WriteWizardRestoreJobScript(restore_wizard_job& job, const restore_options& options,
                                restore_writer_host& host) {
  const OptionsRecord& j = options.job;
  if (job.selection.included.empty()) {
    host.warn(restore_refusal_text(restore_message(restore_text_id::nothing_selected), false));
    return restore_refused;
  }
  // An empty alternate folder reads as none: the engine would restore over the original files
  // the user chose to keep clear of.
  if (!job.original_location &&
      job.temporary_folder.find_first_not_of(" \t") == std::string::npos) {
    host.warn(no_restore_folder_text);
    return restore_refused;
  }
  ScriptValues values;
  restore_script_fields f = common_fields(options.defaults, job.set_path, job.set_key,
                                          job.encrypted, job.typed_key, values);
  f.before_command = j.Res_Run_Before;
  f.after_command = j.Res_Run_After;
  f.restore_acl = job.restore_acl;
  f.print_log = j.Print_Log;
  // Mail settings and subject come from the job's record here, while the email flag still comes
  // from the defaults, through `values`.
  f.mail = mail_of(j, values.email_restore_log, j.Email_Subject);
  f.index_file = " ";
  if (!job.original_location) f.alternate_folder = job.temporary_folder;
  place_inclusions(job.selection, true, f);
  // The wizard's System State abstraction carries no place.
  if (f.system_state) f.system_state->place.reset();
  f.registry = j.Restore_Registry != 0;
  // The lists are emptied before the job is started and stay empty even if the start fails, so
  // another attempt needs the selection to be filled again. The script is not affected, as `f` has
  // its own copies.
  job.selection.included.clear();
  job.selection.excluded.clear();

  return host.start_job(restore_script_text(f)) ? restore_started : restore_refused;
}

}  // namespace qr::desktop
