// Copying the whole catalogue into the sub-folder "Database" of the program database folder.
// An entry point of the library for a program that keeps such a copy: nothing in this system
// calls it, and its tests hold what it does.
//
// The tables are read through handles of their own, so the tables the process has open stay
// open, bound and where they were (the engine may be recording into its job's tables while
// the copy runs; that job is not copied).

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/qrcatalog.h"
#include "catalog/table_copy.h"
#include "foundation/job_key.h"
#include "platform/xbase/codes.h"

namespace qr {
namespace {

using namespace catalog;

// Whether the engine's JobsTable.dbf records any job (code::failed when it cannot be asked).
int has_jobs(JobTables& jobs) {
  const std::string filter = ".NOT.DELETED().AND.REC_ID # '" + std::string(key_version) +
                             "'.AND.REC_ID # '" + std::string(key_system_state) +
                             "'.AND.REC_ID # '" + std::string(key_pack_marker) + "'";
  const int rc = jobs.engine_query().start(jobs.engine(), filter);
  jobs.engine_query().free();
  if (rc == code::row_found) return 1;
  return rc == code::no_row ? 0 : code::failed;
}

void copy_job_indexes(catalog_state& s) {
  catalog_table& jobs = s.jobs.engine();
  for (int rc = jobs.data().top(); rc == xbase::code::success; rc = jobs.data().skip())
    s.index.CopyJobIndex(jobs.trimmed(jobs::rec_id));
}

}  // namespace

int CopyTables() {
  std::lock_guard lock(state().mutex);
  auto& s = state();
  if (!s.index.folder().mapped()) return code::failed;
  const int jobs = has_jobs(s.jobs);
  if (jobs <= 0) return jobs;
  const std::filesystem::path db = s.index.folder().host();
  const std::filesystem::path target = db / catalogue_copy_folder;
  std::error_code ec;
  std::filesystem::create_directories(target, ec);
  if (ec) return code::failed;

  // A missing schedule table is created empty, as every open of the folder does.
  s.schedules.open(db);
  s.schedules.close();
  for (const table_definition* def : {&schedule_table(), &schedule_log_table()})
    copy_table(db / def->file, target / def->file, *def);
  // The desktop program's tree handles mean nothing in a copy: 0 there.
  const int tree_item[] = {media::h_treeitem};
  copy_table(db / media_table().file, target / media_table().file, media_table(), tree_item);
  copy_table(db / medbkp_table().file, target / medbkp_table().file, medbkp_table());
  copy_table(db / jobs_table().file, target / jobs_table().file, jobs_table());
  copy_job_indexes(s);
  return code::success;
}

}  // namespace qr
