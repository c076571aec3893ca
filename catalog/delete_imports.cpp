// Removing every imported set from the catalogue: the sets' rows in the desktop program's
// JobsTable.dbf and their job folders. Their links, volumes and schedule-log rows stay. For
// the service's requests, every imported set its caller may change.

#include <mutex>
#include <string>
#include <vector>

#include "catalog/catalog_changes.h"
#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/change_route.h"
#include "catalog/import_rows.h"
#include "catalog/job_folder_removal.h"
#include "catalog/qrcatalog.h"
#include "catalog/set_deletion.h"
#include "catalog/table_definitions.h"
#include "catalog/table_query.h"
#include "platform/xbase/codes.h"

namespace qr {
namespace {

using namespace catalog;

// Imports, and the backups among which earlier imports were recorded (import_rows.h tells
// them apart); never a restore's row.
constexpr std::string_view imported = ".AND.(ACTIVITY = 2.OR.ACTIVITY = 0)";

// The keys of the imported sets.
bool imported_keys(catalog_table& jobs, std::vector<std::string>& keys) {
  table_query imports;
  int rc = imports.start(jobs, ".NOT.DELETED()" + std::string(imported));
  if (rc == code::no_row) return true;
  if (rc != code::row_found) return false;
  for (rc = xbase::code::success; rc == xbase::code::success; rc = imports.skip())
    if (is_import_row(int32_t(jobs.integer(jobs::activity)), jobs.trimmed(jobs::script_pth)))
      keys.push_back(jobs.trimmed(jobs::rec_id));
  return rc == xbase::code::eof;
}

}  // namespace

namespace catalog {

int delete_imports(catalog_state& s) {
  catalog_table& jobs = s.jobs.desktop();
  std::vector<std::string> keys;
  if (!imported_keys(jobs, keys)) return code::failed;
  // Another user's imports stay where the catalogue may not change them.
  std::erase_if(keys, [&](const std::string& key) { return !s.may_change(key); });
  // Every folder must be there before anything goes.
  for (const std::string& key : keys)
    if (!is_removable_key(key) || !job_folder_opens(s.index.folder(), key)) return code::failed;
  if (keys.empty()) return code::done;
  if (delete_job_rows(jobs, keys, imported) != code::success) return code::failed;
  // The folders last, once the rows say the sets are gone.
  for (const std::string& key : keys) remove_job_folder(s.index.folder(), key);
  return code::done;
}

}  // namespace catalog

int DeleteImportsUI() {
  std::lock_guard lock(state().mutex);
  return routed() ? send_change(catalog_change::delete_imports) : delete_imports(state());
}

}  // namespace qr
