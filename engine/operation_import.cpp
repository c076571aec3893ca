/*
 * Closes and counts an imported set, and carries a tape import from one set to the next, giving
 * each its own catalogue tables and job row.
 */
#include "engine/operation_steps.h"

#include "catalog/qrcatalog.h"
#include "engine/job_history.h"
#include "foundation/job_log.h"

namespace qr::engine::operation_steps {

void count_imported_set(operation& op) {
  if (close_set(op) && !stop_requested() && !refused_by_rights(op)) ++op.job.sets_imported;
  op.job.imported_set_key = op.session.source_key();
}

void begin_imported_set(current_job& job) {
  unistr line;
  unistr::format(line, "\nBackup Set Number %d\n\n", job.params.set_counter);
  log_line(line);
  // The tables reopen under the record id open_set took from the tape, so this runs only after it.
  CloseTablesEngine();
  OpenTablesEngine(job.data_folder.str().c_str(), job.items.catalog_record_id.c_str(), false);
}

void record_imported_set(const operation& op, imported_totals& before) {
  current_job& job = op.job;
  const _QR_JOBSTATUS& status = state().jobstat;
  // A set the job's user may not import leaves no row.
  if (!refused_by_rights(op))
    record_backup_job(job, status.files_finished - before.files, status.bytes_finished - before.bytes);
  // The status counters run on across sets: 120 files after the first and 150 after the second
  // give the second row 30.
  before = {status.files_finished, status.bytes_finished};
}

bool next_imported_set(operation& op, imported_totals& before) {
  current_job& job = op.job;
  count_imported_set(op);
  record_imported_set(op, before);
  if (stop_requested() || refused_by_rights(op)) return false;
  ++job.params.set_counter;
  // A failed open leaves op.opened false, so run_reading does not record the set closed above
  // again.
  if (open_set(op) != 0) return false;
  begin_imported_set(job);
  return true;
}

}  // namespace qr::engine::operation_steps
