#include "engine/job_history.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "catalog/imported_set_record.h"
#include "catalog/qrcatalog.h"
#include "engine/bundle/transport_record.h"
#include "engine/job_state.h"
#include "foundation/job_log.h"
#include "foundation/job_log_names.h"
#include "foundation/path_names.h"
#include "foundation/unc_files.h"
#include "platform/fs/volume_info.h"
#include "platform/xbase/ascii.h"
#include "platform/security/thread_identity.h"

namespace qr::engine {
namespace {

constexpr uint32_t drive_cdrom = 5;

std::string local_date_text() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  ::localtime_r(&now, &t);
  char text[32];
  std::snprintf(text, sizeof text, "%4d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

// The file name of a script path without folder and extension ("C:\Jobs\Weekly.qkp" gives
// "Weekly").
std::string script_name(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

// The folder of a "disk://" set path: cut at its last backslash, which stays when it is part
// of a drive root ("D:\").
unistr set_folder(const unistr& device_url) {
  std::string path = device_url.str();
  if (path.rfind("disk://", 0) == 0) path.erase(0, 7);
  const size_t slash = path.find_last_of('\\');
  if (slash != std::string::npos) path.resize(slash < 3 ? slash + 1 : slash);
  return unistr(path.c_str());
}

}  // namespace

unistr job_history_path(const unistr& log_path) {
  std::string path = log_path.str();
  const size_t slash = path.find_last_of('\\');
  path.resize(slash == std::string::npos ? 0 : slash + 1);
  path += job_history_name;
  return unistr(path.c_str());
}

bool append_job_history(const Backup& record, const unistr& log_path, std::string& refusal) {
  // The history is the service's, whoever's job it records. Where others may write the logs
  // folder (a development build's), a link there is never followed, and a named pipe in the
  // file's place is refused at once rather than waited on.
  const sec::service_scope as_service;
  FILE* file = unc_fopen(job_history_path(log_path), unistr("abn"), refusal);
  if (file == nullptr) return false;
  const bool written = std::fwrite(&record, sizeof record, 1, file) == 1;
  const int error = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written) errno = error;
  return closed && written;
}

bool append_job_history(const Backup& record, const unistr& log_path) {
  std::string refusal;
  return append_job_history(record, log_path, refusal);
}

bool mark_history_deleted(int fd, std::string_view log_name) {
  Backup record;
  for (off_t at = 0; ::pread(fd, &record, sizeof record, at) == ssize_t(sizeof record);
       at += off_t(sizeof record)) {
    if (record.LOG_DEL_IND != 0 ||
        !xbase::ascii_iequal(
            log_file_name(std::string_view(record.LOG_PTH,
                                           ::strnlen(record.LOG_PTH, sizeof record.LOG_PTH))),
            log_name))
      continue;
    record.LOG_DEL_IND = 1;
    return ::pwrite(fd, &record, sizeof record, at) == ssize_t(sizeof record);
  }
  return false;
}

int32_t job_row_status(const current_job& job) {
  if (job_failed(job)) return row_with_errors;
  return stop_requested() ? row_stopped : row_completed;
}

void fill_row_heading(Backup& row, const std::string& record_id, const current_job& job) {
  const std::string scriptpath(shared_job_state().CurJobInfo.scriptpath,
                               strnlen(shared_job_state().CurJobInfo.scriptpath,
                                       sizeof shared_job_state().CurJobInfo.scriptpath));
  bundle::set_field(row.REC_ID, record_id.c_str());
  bundle::set_field(row.SCRIPT, scriptpath.empty() ? job.params.set_name.str().c_str()
                                                   : script_name(scriptpath).c_str());
  bundle::set_field(row.SCRIPT_PTH, scriptpath.empty() ? " " : scriptpath.c_str());
  bundle::set_field(row.BKP_DATE, local_date_text().c_str());
  bundle::set_field(row.BKP_TYPE, "D");
  bundle::set_field(row.IDX_TYPE, "XML");
  row.SEQ_NO = 1;
}

void keep_in_history(Backup& row, const current_job& job) {
  if (job.params.log_write_opt == 0) return;
  bundle::set_field(row.LOG_PTH, job.log_path.str().c_str());
  errno = 0;
  std::string refusal;
  if (append_job_history(row, job.log_path, refusal)) return;
  // A job whose record is lost must not look complete (another user's file in the way, a
  // full disk): the error counts, and the catalogue's row says so too.
  const int error = errno;
  if (refusal.empty()) refusal = error != 0 ? std::strerror(error) : "it could not be written";
  log_level_format2(log_level_error,
                    unistr("The job could not be added to the job history %s: %s\n"),
                    job_history_path(job.log_path), unistr(refusal.c_str()));
  row.STATUS_IND = job_row_status(job);
}

unistr job_table_path(const unistr& data_folder) {
  return unistr(data_folder, unistr("\\JobsTable.dbf"));
}

std::string catalogue_failure(int code, const unistr& data_folder) {
  // The catalogue's code says which step failed, not why: the system says that when the job
  // table is opened for writing again (errno after the catalogue's calls would be another
  // file's). A link is not followed here either.
  std::string why = "code " + std::to_string(code);
  const sec::service_scope as_service;  // as the catalogue opens it
  errno = 0;
  if (FILE* table = unc_fopen(job_table_path(data_folder), unistr("r+bn"))) {
    std::fclose(table);
  } else if (errno != 0) {
    why += std::string(": ") + std::strerror(errno);
  }
  return why;
}

bool add_job_row(Backup& row) {
  const int rc = AddNewBackupRecordEngine(row);
  if (rc == 0) {
    the_job().recorded_keys.emplace_back(row.REC_ID, ::strnlen(row.REC_ID, sizeof row.REC_ID));
    return true;
  }
  // The job's outcome says so: a job nobody can find in the catalogue is not complete.
  const unistr& folder = the_job().data_folder;
  log_level_format2(log_level_error,
                    unistr("The job could not be recorded in the catalogue's job table %s (%s)\n"),
                    job_table_path(folder), unistr(catalogue_failure(rc, folder).c_str()));
  return false;
}

void add_catalogue_row(Backup& row, const current_job& job, const std::string& record_id) {
  if (!add_job_row(row)) return;
  for (int n = 1; n < span_media_entries; ++n) {
    const int medium = job.params.span_media_table[static_cast<size_t>(n)];
    if (medium == 0) break;
    AddMediaSeq(record_id.c_str(), medium, n);
  }
}

void record_backup_job(current_job& job, int64_t files, int64_t bytes) {
  job_params& p = job.params;
  const std::string record_id = job.items.catalog_record_id;
  Backup row{};
  fill_row_heading(row, record_id, job);
  row.ENCRYP_IND = p.encrypt ? 1 : 0;
  if (p.disc_burn != 0) {
    bundle::set_field(row.BKPSET_PTH, p.device_url.str().c_str());
    row.MED_TYPE = media_disc;
  } else if (p.device_type.compare(unistr("Tape"), true) == 0) {
    const std::string tape = "tape://" + p.media_name.str() + "\\" + p.tape_set.str();
    bundle::set_field(row.BKPSET_PTH, tape.c_str());
    row.MED_TYPE = media_tape;
  } else {
    bundle::set_field(row.BKPSET_PTH, job.open_text.str().c_str());
    row.MED_TYPE = media_disk;
  }
  if (p.device_type.compare(unistr("Disk"), true) == 0 &&
      fs::get_drive_type(set_folder(p.device_url).view()) == drive_cdrom)
    row.MED_TYPE = media_disc;
  bundle::set_field(row.IDX_PTH, p.encrypt ? p.ek_text.c_str() : " ");
  row.MAX_SEQ_NO = p.max_media_seq;
  row.STATUS_IND = job_row_status(job);
  // The desktop lists it under "Imported Backups", and removes it with the other imports.
  row.ACTIVITY = row_import;
  bundle::set_field(row.COMP_NAME, job.computer_name.c_str());
  // The key of the backup that wrote the set: a restore made for the imported set tells it
  // from another one of the same layout by that key. A set whose header the import did not
  // read records none.
  if (job.imported_set_key)
    bundle::set_field(row.DESC, catalog::imported_set_description(*job.imported_set_key).c_str());
  row.FILES = files == 0 && row.STATUS_IND == row_completed ? 1 : files;
  row.BYTES = bytes;
  row.DR_IND = p.dr_bck != 0 ? 1 : 0;
  keep_in_history(row, job);
  std::snprintf(shared_job_state().jobstat.status, sizeof shared_job_state().jobstat.status, "%s",
                "Updating database. Please wait...");
  if (!stop_requested() || p.partial_bck == 1) add_catalogue_row(row, job, record_id);
}

}  // namespace qr::engine
