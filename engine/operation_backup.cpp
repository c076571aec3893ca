#include "engine/operation_steps.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "catalog/qrcatalog.h"
#include "engine/backup_watchers.h"
#include "engine/engine_codes.h"
#include "engine/file_selection.h"
#include "engine/item/body_read_ahead.h"
#include "engine/item/catalog_rows_behind.h"
#include "engine/item/held_counts.h"
#include "engine/item/own_file_changes.h"
#include "engine/job_history.h"
#include "engine/qrkernel.h"
#include "engine/scheduled_set.h"
#include "engine/size_text.h"
#include "engine/stage_folder.h"
#include "foundation/job_log.h"
#include "foundation/unc_files.h"

namespace qr::engine::operation_steps {

namespace {

constexpr double fresh_counts_seconds = 300.0;

void record_backup(operation& op) {
  current_job& job = op.job;
  const job_params& p = job.params;
  Backup row{};
  fill_row_heading(row, job.job_key, job);
  const bool by_url = p.disc_burn != 0 || is_tape(p);
  // A set written beside the one it replaces is recorded under the name its set now has: the
  // set's own once it took the old one's place, else the one it was written under.
  put_text(row.BKPSET_PTH, (by_url ? p.device_url : job.open_text).str());
  put_text(row.IDX_PTH, p.encrypt ? p.ek_text : std::string(" "));
  row.MAX_SEQ_NO = p.max_media_seq;
  row.STATUS_IND = job_row_status(job);
  row.ACTIVITY = row_backup;
  put_text(row.COMP_NAME, job.computer_name);
  row.ENCRYP_IND = p.encrypt ? 1 : 0;
  row.FILES = state().jobstat.files_finished;
  if (row.FILES == 0 && row.STATUS_IND == row_completed) row.FILES = 1;
  row.BYTES = state().jobstat.bytes_finished;
  row.MED_TYPE = p.disc_burn ? media_disc : is_tape(p) ? media_tape : media_disk;
  row.DR_IND = p.dr_bck != 0 ? 1 : 0;
  keep_in_history(row, job);
  put_text(state().jobstat.status, "Updating database. Please wait...");
  if (!stop_requested() || p.partial_bck == 1) add_catalogue_row(row, job, job.items.catalog_record_id);
}

// The catalogue key written in a set's header; empty when the set cannot be read.
std::string set_key_of(const unistr& device_url) {
  std::string path = device_url.str();
  char key[16] = {};
  int32_t number = 0;
  return QrGetBackupSetID(path.data(), key, &number) == engine_ok ? std::string(key) : std::string();
}

// A backup replaced an older set's files (written again in place, or a scheduled overwrite):
// its catalogue row and file index go with them, or the catalogue would offer files no set
// holds any more. Deleting closes the
// file index tables, which are opened again for the rest of the job.
void forget_replaced_set(const current_job& job, const std::string& key) {
  DeleteRecIDEngine(key.c_str());
  CloseTablesEngine();
  OpenTablesEngine(job.data_folder.str().c_str(), job.job_key.c_str(), false);
}

// The catalogue rows of a backup's items, recorded behind the job thread for as long as the
// scope lasts; every row is in once it ends. A plug-in recording its own rows meanwhile waits
// for those handed over before it.
class rows_recorded_behind {
 public:
  explicit rows_recorded_behind(item_job& items)
      : items_(items),
        files_(items.add_file_record),
        folders_(items.add_dir_record),
        behind_(files_, folders_, [] { MarkRowsBehindThread(); }) {
    if (!files_ || !folders_) return;
    items_.add_file_record = [this](const catalog_file_row& row) { behind_.add(row); };
    items_.add_dir_record = [this](const catalog_dir_row& row) { behind_.add(row); };
    SetRowsBehindSettle([this] { behind_.settle(); });
  }
  ~rows_recorded_behind() {
    behind_.wait();
    SetRowsBehindSettle({});
    items_.add_file_record = files_;
    items_.add_dir_record = folders_;
  }
  rows_recorded_behind(const rows_recorded_behind&) = delete;
  rows_recorded_behind& operator=(const rows_recorded_behind&) = delete;

 private:
  item_job& items_;
  const std::function<void(const catalog_file_row&)> files_;
  const std::function<void(const catalog_dir_row&)> folders_;
  catalog_rows_behind behind_;
};

// The device refused the set's data: only what reached it counts as backed up.
void count_what_the_set_holds(held_counts& held, int64_t delivered) {
  held.delivered(delivered);
  held.take_back(live_counters);
  publish_item_counters();
  const _QR_JOBSTATUS& status = state().jobstat;
  unistr line;
  unistr::format(line, "The backup set is incomplete: it holds only the first %lld files (%s)\n",
                 static_cast<long long>(status.files_finished), size_text(status.bytes_finished).c_str());
  log_level_line(log_level_error, line);
}

}  // namespace

void run_backup(operation& op) {
  current_job& job = op.job;
  job_params& p = job.params;
  _QR_JOBSTATUS& status = state().jobstat;
  put_text(status.task, "Backup");
  status.mindisk = static_cast<int64_t>(p.free) * megabyte;
  status.curtask = 1;
  set_option_bytes(p);
  job.items.catalog_record_id = job.job_key;
  forget_own_changes();
  // The set file the job opens is deleted as its device opens: the set it held (written in
  // place on a removable disk, or a new set an earlier run left beside its old one) is gone
  // from then on, whichever road started the job, and its catalogue rows go with it once the
  // job ends (a refused start leaves both).
  const bool on_disk = !p.disc_burn && !is_tape(p) && job.open_text.str().rfind("disk://", 0) == 0;
  const std::string overwritten_key = on_disk ? set_key_of(job.open_text) : std::string();
  bool overwritten = false;
  bool closed_whole = false;
  if (open_set(op) != 0) {
    job.failed = true;
  } else {
    overwritten = !overwritten_key.empty();
    const bool fresh = std::difftime(std::time(nullptr), static_cast<std::time_t>(p.time)) <=
                       fresh_counts_seconds;
    if (fresh) {
      status.files_selected = p.fcnt;
      status.bytes_selected = p.bcnt;
      atomic_flag_of(status.scanComplete).store(1);
    }
    backup_watchers watchers;
    watchers.start(!fresh, job.identity_handle.load());
    put_text(status.status, "Backup running...");
    held_counts held;
    const bundle::bundle_stream* stream = op.session.stream();
    job.items.item_counted = [&held, stream] {
      held.counted(stream->bytes_written(), live_counters);
      held.delivered(stream->bytes_delivered());
      publish_item_counters();
    };
    {
      body_read_ahead read_ahead(configured_workers(), p.compress_files);
      rows_recorded_behind rows(job.items);
      job.items.read_ahead = &read_ahead;
      backup_selection(*op.transport, job.script_path);
      job.items.read_ahead = nullptr;
    }
    job.items.item_counted = publish_item_counters;
    watchers.stop();
    publish_item_counters();
    p.max_media_seq = op.session.media_count();
    const bool whole = close_set(op);
    keep_span_table(op);
    if (op.session.refused()) job.failed = true;
    closed_whole = whole && !job.failed;
    // A tape tells how much of the set reached it, also when its last data did not (it
    // filled as the set closed, and no next tape came).
    if (op.session.refused() || (!whole && is_tape(p) && !stop_requested()))
      count_what_the_set_holds(held, op.session.bytes_delivered());
  }
  const bool good = !stop_requested() && !job_failed(job);
  if (good)
    job.items.archive_bits.apply();
  else
    job.items.archive_bits.discard();
  // the catalogue keys of the sets this run replaced
  std::vector<std::string> replaced_keys;
  if (overwritten) replaced_keys.push_back(overwritten_key);
  if (op.overwrite_aside) {
    const std::string old_key = set_key_of(p.device_url);
    if (good && replace_with_work_set(p.device_url)) {
      job.open_text = p.device_url;
      replaced_keys.push_back(old_key);
    } else if (good || (closed_whole && !stop_requested())) {
      // What holds the set's name is not the user's to replace (another user's file in a
      // folder others write), or the new set left something out: it is kept where it was
      // written, and named, and the old set stays.
      const std::string kept =
          "the set " + p.device_url.str() +
          (good ? " could not be replaced" : " was not replaced, as the backup ended with errors") +
          ": the new set stays as " + job.open_text.str();
      log_level_format1(log_level_error, unistr("%s\n"), unistr(kept.c_str()));
    } else {
      remove_set_files(job.open_text);
    }
  }
  record_backup(op);
  for (const std::string& key : replaced_keys)
    if (!key.empty() && key != job.job_key) forget_replaced_set(job, key);
  if (p.disc_burn) {
    if (p.stage_in_program_folder)
      remove_stage_folder(job);
    else
      unc_remove(p.temp_dir);
    p.disc_burn = 0;
  }
}

}  // namespace qr::engine::operation_steps
