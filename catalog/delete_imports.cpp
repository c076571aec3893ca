// Removing every imported set from the catalogue: the sets' rows in the desktop program's
// JobsTable.dbf and their job folders. Their links, volumes and schedule-log rows stay.

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/job_folder_removal.h"
#include "catalog/locked_write.h"
#include "catalog/pack_marker.h"
#include "catalog/qrcatalog.h"
#include "catalog/table_definitions.h"
#include "catalog/table_query.h"
#include "platform/xbase/codes.h"

namespace qr {
namespace {

using namespace catalog;

int delete_rows(catalog_table& jobs, const std::vector<uint32_t>& rows) {
  return under_lock(jobs, [&] {
    for (uint32_t recno : rows) {
      xbase::table& d = jobs.data();
      if (d.go(recno) != xbase::code::success || d.delete_row() != xbase::code::success ||
          d.flush() != xbase::code::success)
        return code::write_failed;
    }
    return code::success;
  });
}

}  // namespace

int DeleteImportsUI() {
  std::lock_guard lock(state().mutex);
  auto& s = state();
  catalog_table& jobs = s.jobs.desktop();
  table_query imports;
  int rc = imports.start(jobs, ".NOT.DELETED().AND.ACTIVITY = 2");
  if (rc != code::row_found && rc != code::no_row) return code::failed;
  std::vector<uint32_t> rows;
  for (rc = rc == code::row_found ? int(xbase::code::success) : int(xbase::code::eof);
       rc == xbase::code::success; rc = imports.skip()) {
    if (!remove_job_folder(s.index.folder(), jobs.trimmed(jobs::rec_id))) return code::failed;
    rows.push_back(jobs.data().recno());
  }
  imports.free();
  if (rc != xbase::code::eof) return code::failed;
  if (rows.empty()) return code::done;
  if (delete_rows(jobs, rows) != code::success ||
      raise_pack_marker(jobs, jobs_marker) != code::success)
    return code::failed;
  return code::done;
}

}  // namespace qr
