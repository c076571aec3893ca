// Opening and closing the catalogue for the desktop program and for the engine, and where its
// warnings go.

#include <mutex>
#include <string>
#include <string_view>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/catalog_warning.h"
#include "catalog/change_route.h"
#include "catalog/export_support.h"
#include "catalog/index_cache_setting.h"
#include "catalog/job_folder_removal.h"
#include "catalog/key_lookup.h"
#include "catalog/qrcatalog.h"
#include "foundation/job_key.h"
#include "platform/xbase/codes.h"

namespace qr {

using catalog::first_failure;
using catalog::state;
using catalog::text_of;
namespace code = catalog::code;

int OpenDB() {
  std::lock_guard lock(state().mutex);
  auto& s = state();
  s.jobs.close_desktop();
  s.jobs.close_engine();
  s.index.CloseVersionTables();
  s.media.close();
  s.schedules.close();
  s.jobs.last_script_path().clear();
  return code::success;
}

int OpenTablesUI(const char* dbDir) {
  std::lock_guard lock(state().mutex);
  catalog::apply_index_cache_setting();
  auto& s = state();
  if (!s.index.folder().set(text_of(dbDir))) return code::open_failed;
  // A process that hands its changes to the service only reads the tables; the service makes
  // those that are missing (a program database no job has written yet).
  const xbase::open_access access = catalog::desktop_access();
  int jobs_rc = s.jobs.open(catalog::JobTables::side::desktop, s.index.folder().host(), access);
  int media_rc = s.media.open(true, s.index.folder().host(), access);
  if (catalog::routed() && (jobs_rc != code::success || media_rc != code::success)) {
    if (catalog::send_change(catalog_change::make_tables) == code::success) {
      jobs_rc = s.jobs.open(catalog::JobTables::side::desktop, s.index.folder().host(), access);
      media_rc = s.media.open(true, s.index.folder().host(), access);
    }
  }
  s.index.desktop_query().free();
  s.index.totals().bytes = 0;
  s.index.totals().files = 0;
  s.index.totals().counting = false;
  s.browse.reset();
  s.jobs.last_script_path().assign(1, ' ');
  return first_failure({jobs_rc, media_rc});
}

int OpenTablesEngine(const char* dbDir, const char* recId, bool noVersionTables) {
  std::lock_guard lock(state().mutex);
  catalog::apply_index_cache_setting();
  auto& s = state();
  if (!is_job_key(text_of(recId), job_key_form::catalogue)) return code::bad_job_key;
  if (!s.index.folder().set(text_of(dbDir))) return code::open_failed;
  s.index.set_engine_key(text_of(recId));
  const int jobs_rc = s.jobs.open(catalog::JobTables::side::engine, s.index.folder().host());
  const int index_rc =
      noVersionTables ? code::success : s.index.OpenJobIndexEngine(text_of(dbDir), text_of(recId));
  const int media_rc = s.media.open(false, s.index.folder().host());
  return first_failure({jobs_rc, index_rc, media_rc});
}

int OpenBackupTable(const char* dbDir) {
  std::lock_guard lock(state().mutex);
  catalog::apply_index_cache_setting();
  auto& s = state();
  if (!s.index.folder().set(text_of(dbDir))) return code::open_failed;
  return s.jobs.open(catalog::JobTables::side::plain, s.index.folder().host());
}

int CloseTablesUI() {
  std::lock_guard lock(state().mutex);
  auto& s = state();
  const int jobs_rc = s.jobs.close_desktop();
  s.browse.reset();
  s.index.close_desktop();
  s.media.close();
  s.jobs.last_script_path().clear();
  return jobs_rc;
}

int CloseTablesEngine() {
  std::lock_guard lock(state().mutex);
  auto& s = state();
  s.jobs.close_engine();
  s.index.close_engine();
  s.media.close();
  return code::success;
}

int RemoveUnrecordedJobEngine() {
  std::lock_guard lock(state().mutex);
  auto& s = state();
  if (!s.jobs.engine().is_open()) return code::query_not_made;
  const std::string key = s.index.engine_key();
  if (!s.index.engine_files().is_open() || !s.index.versions_open()) return 0;
  // A key may come back (a schedule's runs share its key): a folder that any row names, or
  // whose index holds a row, is a set's and stays.
  catalog::table_query rows;
  const int named = catalog::find_key_row(rows, s.jobs.engine(), key);
  rows.free();
  if (named != code::no_row) return 0;
  s.index.end_recording();
  uint32_t files = 0, versions = 0;
  if (s.index.engine_files().data().record_count(files) != xbase::code::success ||
      s.index.versions().data().record_count(versions) != xbase::code::success || files != 0 ||
      versions != 0)
    return 0;
  s.jobs.close_engine();
  s.index.close_engine();
  s.media.close();
  return catalog::remove_job_folder(s.index.folder(), key) ? 1 : 0;
}

void SetCatalogWarningHandler(void (*handler)(const char* text)) {
  catalog::set_warning_handler(handler);
}

int CloseBackupTable() {
  std::lock_guard lock(state().mutex);
  return state().jobs.close_engine();
}

}  // namespace qr
