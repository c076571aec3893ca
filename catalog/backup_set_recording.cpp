// Recording a finished backup set for the engine: its job row, and which medium holds each
// position of the set; and the lookups the engine makes when it reads the set again.

#include <mutex>
#include <string>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/export_support.h"
#include "catalog/job_row.h"
#include "catalog/key_lookup.h"
#include "catalog/locked_write.h"
#include "catalog/media_sequence.h"
#include "catalog/qrcatalog.h"
#include "catalog/table_definitions.h"
#include "platform/xbase/codes.h"

namespace qr {
namespace {

using namespace catalog;

// The job's row in the engine's JobsTable.dbf, found through `query`: code::row_found,
// code::failed (no row), code::query_not_made.
int find_job(table_query& query, std::string_view key) {
  const int rc = find_key_row(query, state().jobs.engine(), key);
  return rc == code::no_row ? code::failed : rc;
}

}  // namespace

int AddNewBackupRecordEngine(Backup& record) {
  std::lock_guard lock(state().mutex);
  auto& s = state();
  // The job's file index is complete and open to others before its row says it exists.
  s.index.end_recording();
  return AppendJobRow(s.jobs.engine(), record);
}

int AddMediaSeq(const char* recId, int medium, int position) {
  std::lock_guard lock(state().mutex);
  catalog_table& jobs = state().jobs.engine();
  const std::string entry = media_sequence_entry(position, medium);
  if (!jobs.is_open()) return code::query_not_made;
  table_query query;
  // Found and changed under one hold of the lock, so that an entry another writer adds in the
  // meantime is kept.
  return under_lock(jobs, [&] {
    const int found = find_job(query, text_of(recId));
    if (found != code::row_found) return found;
    return change_row(jobs, [&](catalog_table& row) {
      std::string list;
      if (row.integer(jobs::medseq_ind) != 0 &&
          row.text(jobs::medseqinfo, list) != xbase::code::success)
        return code::write_failed;
      list += entry;
      if (row.set_text(jobs::medseqinfo, list) != xbase::code::success) return code::write_failed;
      return put_integer(row, jobs::medseq_ind, 1, code::write_failed);
    });
  });
}

int GetMediaNum(const char* recId, int position, int& medium) {
  std::lock_guard lock(state().mutex);
  catalog_table& jobs = state().jobs.engine();
  table_query query;
  const int rc = find_job(query, text_of(recId));
  if (rc != code::row_found) return rc;
  std::string list;
  if (jobs.integer(jobs::medseq_ind) == 0 ||
      jobs.text(jobs::medseqinfo, list) != xbase::code::success)
    return code::none;
  return find_medium(list, position, medium) ? code::done : code::none;
}

int GetSetNumber(const char* recId, const char* /*unused*/, int& setNumber) {
  std::lock_guard lock(state().mutex);
  catalog_table& links = state().media.medbkp();
  table_query query;
  const int rc = find_key_row(query, links, text_of(recId));
  if (rc == code::no_row) return code::failed;
  if (rc != code::row_found) return rc;
  setNumber = int(links.integer(medbkp::set_num));
  return code::done;
}

}  // namespace qr
