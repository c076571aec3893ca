#include "engine/job_dispatcher.h"

#include <unistd.h>

#include <cstring>
#include <ctime>
#include <strings.h>

#include "catalog/database_folder.h"
#include "catalog/qrcatalog.h"
#include "engine/antivirus/av_hook.h"
#include "engine/current_job.h"
#include "engine/custom_command.h"
#include "engine/job_fault.h"
#include "engine/engine_codes.h"
#include "engine/job_control.h"
#include "engine/engine_bundles.h"
#include "engine/job_end.h"
#include "engine/job_history.h"
#include "engine/job_state.h"
#include "engine/mail_record.h"
#include "engine/operation_executor.h"
#include "engine/qrkernel.h"
#include "engine/scheduled_set.h"
#include "engine/size_text.h"
#include "foundation/cmprlist.h"
#include "foundation/dir_scan.h"
#include "foundation/job_log.h"
#include "foundation/results.h"
#include "foundation/unc_files.h"
#include "platform/fs/path_mapping.h"
#include "platform/security/identity_table.h"
#include "platform/security/thread_identity.h"

namespace qr::engine {
namespace {

constexpr size_t computer_name_length = 31;

// One pass of an operation: what it runs and what it writes around it.
struct pass {
  char letter;
  const char* prefix;
  bool set_name_line;
  const char* end_line;   // with "%s": the local time
  bool end_in_trailer;
};

constexpr pass backup_pass{operation_backup, "Backup: ", true, "\nEnd: %s\n", false};
constexpr pass verify_pass{operation_verify, "Verify: ", true, "\nEnd: %s\n\n", false};
constexpr pass restore_pass{operation_restore, "Restore: ", false, "\nEnd\n", true};
constexpr pass import_pass{operation_import, "Import: ", false, "\nEnd\n\n", true};

job_state& state() { return shared_job_state(); }

int read_job_script(current_job& job) {
  job_script_request request;
  request.activity = job.activity;
  request.xmlfile = job.script_path;
  request.scriptpath = state().CurJobInfo.scriptpath;
  request.job_key = job.job_key;
  request.rundir = rundir;
  engine_job_services services;
  job.params.time = 0;
  // A job's mail settings are its script's alone: none of an earlier job's (another user's,
  // perhaps) stay with one whose script mails nothing.
  job.mail = mail_settings{};
  const int parsed = parse_job_script(request, services, job.params, job.mail, job.script);
  publish_mail_settings(job.mail, state().email);
  return parsed;
}

// The catalogue's folder: the service's home folder (a host path, or a Windows one) + "\Data".
unistr data_folder() {
  std::string home = rundir;
  if (!home.empty() && home.front() == '/') {
    std::u16string windows;
    if (fs::to_windows_path(home, windows) == fs::ok) home = unistr(windows.c_str()).str();
  }
  return unistr((home + "\\Data").c_str());
}

std::string computer_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return std::string();
  std::string text(name);
  if (text.size() > computer_name_length) text.resize(computer_name_length);
  return text;
}

void write_heading(const current_job& job) {
  const job_params& p = job.params;
  const std::string title = job_title(job.activity.str(), p.operation_text.str());
  unistr heading;
  if (p.operation_text.compare(unistr("rebuild"), true) == 0)
    unistr::format(heading, "\nJob Type: %s\n\nMedia Type: %s\n\n", title.c_str(), p.device_type.utf8());
  else
    unistr::format(heading, "\nJob Type: %s\n\nMedia Type: %s\nMedia Name: %s\n\n", title.c_str(),
                   p.device_type.utf8(), p.media_name.utf8());
  log_format1(unistr("%s"), heading);
}

void totals_line(const char* what, int64_t files, int64_t bytes) {
  unistr line;
  unistr::format(line, "Total files %s: %lld, Total bytes %s: %s\n", what,
                 static_cast<long long>(files), what, size_text(bytes).c_str());
  log_level_line(log_level_trailer, line);
}

void write_totals(const current_job& job, char letter) {
  const _QR_JOBSTATUS& s = state().jobstat;
  if (letter == operation_import) {
    unistr line;
    if (job.params.device_type.compare(unistr("tape"), true) == 0)
      unistr::format(line, "\nTotal backup sets imported: %d, Total files imported: %lld, Total bytes imported: %s\n",
                     job.sets_imported, static_cast<long long>(s.files_finished),
                     size_text(s.bytes_finished).c_str());
    else
      unistr::format(line, "\nTotal files imported: %lld, Total bytes imported: %s\n",
                     static_cast<long long>(s.files_finished), size_text(s.bytes_finished).c_str());
    log_level_line(log_level_trailer, line);
    return;
  }
  if (letter == operation_verify) {
    totals_line("verified", s.files_finished, s.bytes_finished);
    return;
  }
  totals_line("selected", s.files_selected, s.bytes_selected);
  totals_line(letter == operation_backup ? "backed up" : "restored", s.files_finished, s.bytes_finished);
  if (s.bytes_processed > s.bytes_finished)
    totals_line("skipped", s.files_processed - s.files_finished, s.bytes_processed - s.bytes_finished);
}

void run_pass(current_job& job, const pass& p, bool before, bool after) {
  log_scope prefix{unistr(p.prefix)};
  if (p.set_name_line) log_format1(unistr("Backup Set Name: %s\n"), job.params.set_name);
  if (before) run_custom_command(job.params.before_command);
  run_operation(job, p.letter);
  if (stop_requested()) {
    if (!job.stop_reason.empty()) log_level_line(log_level_error, unistr((job.stop_reason + "\n").c_str()));
    log_level_line(log_level_info, unistr("Operation cancelled.\n"));
  }
  write_totals(job, p.letter);
  if (std::strstr(p.end_line, "%s") != nullptr) {
    if (p.end_in_trailer)
      log_level_format1(log_level_trailer, unistr(p.end_line), local_time_text());
    else
      log_format1(unistr(p.end_line), local_time_text());
  } else if (p.end_in_trailer) {
    log_level_line(log_level_trailer, unistr(p.end_line));
  } else {
    log_line(unistr(p.end_line));
  }
  if (after) run_custom_command(job.params.after_command);
}

void run_job_operation(current_job& job) {
  const std::string operation = job.params.operation_text.str();
  if (operation == "backup") {
    run_pass(job, backup_pass, true, true);
  } else if (operation == "verify") {
    run_pass(job, verify_pass, false, false);
  } else if (operation == "restore") {
    run_pass(job, restore_pass, true, true);
  } else if (operation == "rebuild") {
    run_pass(job, import_pass, false, false);
  } else if (operation == "backupverify") {
    run_pass(job, backup_pass, true, false);
    const bool verify = !stop_requested() && !job_failed(job);
    if (verify) {
      _QR_JOBSTATUS& s = state().jobstat;
      s.files_selected = s.files_finished;
      s.bytes_selected = s.bytes_finished;
      s.files_finished = s.bytes_finished = s.files_processed = s.bytes_processed = 0;
      s.starttime = static_cast<int32_t>(std::time(nullptr));
      run_pass(job, verify_pass, false, true);
    } else {
      run_custom_command(job.params.after_command);
    }
  }
}

// Removes a staging folder's files and the folder; what cannot be removed stays.
void remove_staging_folder(const std::string& folder) {
  dir_scan scan;
  bool found = false;
  for (int r = scan.first(unistr((folder + "\\*.*").c_str())); r == result_ok; r = scan.next()) {
    const std::string name = unistr(scan.info().name_view()).str();
    if (name == "." || name == "..") continue;
    if (!found) std::snprintf(state().jobstat.status, sizeof state().jobstat.status, "%s",
                              "Removing temporary files...");
    found = true;
    unc_remove(unistr((folder + "\\" + name).c_str()));
  }
  if (found) unc_remove(unistr(folder.c_str()));
}

// Whether the job is root's own (a job of root's, or one the process runs as itself).
bool roots_job(const current_job& job) {
  sec::identity who;
  const uint32_t handle = job.identity_handle.load();
  return handle == 0 || sec::find_identity(handle, who) != sec::result::ok || who.uid == 0;
}

// What the job leaves for the service: all of it in the service's own folders (the program
// folder, its System and Data), which the service alone writes, whoever's job it was.
void clean_up(const current_job& job) {
  const job_params& p = job.params;
  const std::string operation = p.operation_text.str();
  const std::string home = data_folder().str();
  const std::string service_home = home.substr(0, home.size() - 5);  // without "\Data"
  const sec::service_scope as_service;
  // A restored program database replaces everyone's catalogue at the next start: only a job
  // of root's puts it in place, as only root's can restore it where the service takes it from.
  if (operation == "restore" && p.program_database_selected && !job.items.restore_warning_seen &&
      roots_job(job)) {
    if (FILE* marker = unc_fopen(unistr((service_home + "\\CtlFile").c_str()), unistr("wbn")))
      std::fclose(marker);
  }
  if (atomic_flag_of(state().iSysState).load() == system_state_backed_up)
    remove_staging_folder(service_home + "\\System");
  if (p.program_database_selected && (operation == "backup" || operation == "backupverify"))
    remove_staging_folder(home + "\\" + catalog::catalogue_copy_folder);
}

// A backup stopped at once leaves no set behind, unless the job keeps partial sets. A set
// the job never opened is not its own: a user who would not overwrite it keeps it, and so
// does one whose new set was written beside it.
void remove_stopped_set(const current_job& job) {
  const job_params& p = job.params;
  const std::string operation = p.operation_text.str();
  if (operation != "backup" && operation != "backupverify") return;
  if (job.opened_set.empty()) return;
  if (atomic_flag_of(state().StopImmed).load() == 0 || p.partial_bck == 1) return;
  if (job.opened_set.str().rfind("disk://", 0) == 0) remove_set_files(job.opened_set);
}

}  // namespace

std::string job_title(const std::string& activity, const std::string& operation) {
  struct title {
    const char* activity;
    const char* text;
  };
  static constexpr title titles[] = {
      {"backup", "Backup"},   {"backupverify", "Backup with Verify"}, {"verify", "Verify"},
      {"restore", "Restore"},
      {"drestore", "Direct Restore"}, {"import", "Import"}, {"dr", "Disaster Recovery Restore"},
  };
  if (strcasecmp(activity.c_str(), "schedule") == 0)
    return operation == "backupverify" ? "Scheduled Backup with Verify" : "Scheduled Backup";
  // A job file run from the command line comes as "command_" and the job's own activity.
  constexpr char command_prefix[] = "command_";
  const size_t prefix_length = sizeof command_prefix - 1;
  const char* own = strncasecmp(activity.c_str(), command_prefix, prefix_length) == 0
                        ? activity.c_str() + prefix_length
                        : activity.c_str();
  for (const title& t : titles)
    if (strcasecmp(own, t.activity) == 0) return t.text;
  return std::string();
}

namespace {

void run_job_steps(current_job& job) {
  job.stop_reason.clear();
  job.failed = false;
  job.opened_set = unistr();
  job.sets_imported = 0;
  job.items = item_job{};
  job.data_folder = data_folder();
  OpenDB();
  forget_scheduled_set_name();
  reset_job_parameters(job.params);
  job.computer_name = computer_name();
  cmprlist_load(unistr(cmprlist_default_path));

  if (read_job_script(job) != job_script_ok) {
    // The reader has logged why; the status says the job did nothing, never nothing at all.
    write_not_run(script_refused_status);
    cmprlist_free();
    av_unload();
    return;
  }
  // The catalogue makes its tables, not the folder that holds them.
  unc_mkdirs(unistr(job.data_folder, unistr("\\")));
  if (const int opened = OpenTablesEngine(job.data_folder.str().c_str(), job.job_key.c_str(),
                                          reads_sets_only(job.params));
      opened != 0) {
    // The job goes on (a restore still restores), but whoever reads its log learns why it
    // will have no row or index (the failed write is the error, when one comes).
    log_level_format2(log_level_warning,
                      unistr("The catalogue's tables in %s cannot be opened (%s)\n"),
                      job.data_folder, unistr(catalogue_failure(opened, job.data_folder).c_str()));
  }
  std::memset(&state().jobstat, 0, sizeof state().jobstat);
  write_heading(job);
  state().jobstat.starttime = static_cast<int32_t>(std::time(nullptr));

  honour_pause();
  if (!stop_requested()) run_job_operation(job);

  cmprlist_free();
  av_unload();
  clean_up(job);
  write_outcome(job_failed(job));
  remove_stopped_set(job);
  // A job that recorded nothing (a backup cancelled at a prompt, before its set was opened)
  // leaves its empty job folder in the catalogue now, not until the service's next start.
  RemoveUnrecordedJobEngine();
  CloseTablesEngine();
}

// What a job whose steps were cut short by a fault still owes: what it loaded let go, its
// outcome written (once), its tables closed. Its end is signalled by its thread once its log
// is whole.
void end_after_fault() {
  cmprlist_free();
  av_unload();
  if (!outcome_written()) write_outcome(true);
  CloseTablesEngine();
}

}  // namespace

void run_dispatcher() {
  current_job& job = the_job();
  run_job_body([&] { run_job_steps(job); }, end_after_fault);
}

}  // namespace qr::engine
