/*
 * Opens, queries and closes the per-job tables, with one BKPFILES.DBF handle each for the engine
 * and the desktop program and one FileVersions.dbf handle that both share. The opens funnel into
 * open_pair(), the closes into close_files() and close_versions(). Nearly all of these operations
 * first call end_recording(), so rows still queued or gathered reach the tables before a handle is
 * closed or a cursor is made. Cursors are freed before the table they run over is closed.
 */
#include "catalog/file_index_tables.h"

#include <filesystem>
#include <string>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_warning.h"
#include "catalog/path_lookup.h"
#include "catalog/table_definitions.h"
#include "foundation/job_key.h"
#include "platform/xbase/codes.h"

namespace qr::catalog {

int FileIndexTables::open_pair(std::string_view dbDir, std::string_view recId,
                               catalog_table& files, job_folder_handle& folder, bool make_folder,
                               xbase::open_access access) {
  end_recording();
  // Both checks come before the closes below, so a malformed key or an unusable folder text leaves
  // the open tables as they were.
  if (!is_job_key(recId, job_key_form::catalogue)) return code::bad_job_key;
  std::filesystem::path db;
  if (!host_folder_of(dbDir, db)) return code::open_failed;
  files.close();
  versions_query_.free();
  versions_.close();
  std::string why;
  // From here on both tables are closed, so a refused folder leaves this side without a
  // BKPFILES.DBF and both sides without FileVersions.dbf.
  const fs::guard_verdict held = folder.open(db, recId, make_folder, why);
  // A missing folder is where the tables could not be made, as before; anything else in its
  // place is never used, and said.
  if (held == fs::guard_verdict::missing) return code::create_failed;
  if (held != fs::guard_verdict::ok) {
    warn(why);
    return code::open_failed;
  }
  const int files_rc = files.open(folder.through_folder(files_table().file), files_table(),
                                  code::open_failed, code::create_failed, true, nullptr, access);
  const int versions_rc =
      versions_.open(folder.through_folder(versions_table().file), versions_table(),
                     code::open_failed, code::create_failed, true, nullptr, access);
  // Both opens have been tried by now: if BKPFILES.DBF gives create_failed and FileVersions.dbf
  // opens, the result is create_failed with FileVersions.dbf left open.
  return files_rc != code::success ? files_rc : versions_rc;
}

int FileIndexTables::OpenVersionTablesEngine(std::string_view dbDir, std::string_view recId) {
  engine_query_.free();
  return open_pair(dbDir, recId, engine_files_, engine_folder_, false);
}

int FileIndexTables::OpenVersionTables(std::string_view dbDir, std::string_view recId,
                                       xbase::open_access access) {
  desktop_query_.free();
  return open_pair(dbDir, recId, desktop_files_, desktop_folder_, false, access);
}

int FileIndexTables::OpenJobIndexEngine(std::string_view dbDir, std::string_view recId) {
  // The hold ends while the stored folder and key are still those of the previous job. The key is
  // checked here as well as in open_pair(), so that a bad one changes neither.
  end_recording();
  if (!is_job_key(recId, job_key_form::catalogue)) return code::bad_job_key;
  if (!folder_.set(dbDir)) return code::open_failed;
  engine_key_.assign(recId);
  engine_query_.free();
  // Only this open passes true for make_folder; the other two report create_failed when the job's
  // folder is missing.
  return open_pair(folder_.text(), recId, engine_files_, engine_folder_, true);
}

int FileIndexTables::close_files(catalog_table& files, table_query& query) {
  query.free();
  return files.close() == xbase::code::success ? code::success : code::close_failed;
}

int FileIndexTables::close_versions() {
  versions_query_.free();
  // A queued row that failed and that no recording call reported belongs to the job being
  // closed: the close tells (the engine's close reports no failure), not the next job.
  version_rows_.stop_thread();
  const int lost = version_rows_.take_failure();
  if (lost != code::success)
    warn("FileVersions.dbf: a row the engine recorded could not be written (" +
         std::to_string(lost) + ")");
  // The close stands first in the condition so that it runs even when a row was lost; a lost row
  // alone still gives close_failed.
  return versions_.close() == xbase::code::success && lost == code::success ? code::success
                                                                            : code::close_failed;
}

// Also closes the FileVersions.dbf that the engine uses. Both closes run before a code is chosen,
// and that of BKPFILES.DBF wins.
int FileIndexTables::close_desktop() {
  end_recording();
  const int files_rc = close_files(desktop_files_, desktop_query_);
  const int versions_rc = close_versions();
  return files_rc != code::success ? files_rc : versions_rc;
}

int FileIndexTables::close_engine() {
  end_recording();
  const int files_rc = close_files(engine_files_, engine_query_);
  const int versions_rc = close_versions();
  return files_rc != code::success ? files_rc : versions_rc;
}

// The codes of the three closes are dropped, so a lost row shows up here only through the warning
// in close_versions().
int FileIndexTables::CloseVersionTables() {
  end_recording();
  close_versions();
  close_files(desktop_files_, desktop_query_);
  close_files(engine_files_, engine_query_);
  return code::success;
}

int FileIndexTables::end_recording() {
  // Without a hold there is nothing to release, and waiting for the writer is enough. A failed row
  // is not returned from here: it stays with the writer until take_failure() collects it.
  if (!session_.held()) {
    version_rows_.wait();
    return code::success;
  }
  // FileVersions.dbf's gathered rows and changed pages go out on the writer's thread, after
  // its queued rows, while this one writes BKPFILES.DBF's.
  return session_.end(
      engine_files_, [&] { version_rows_.add_release(); },
      [&] { return version_rows_.wait_release(); });
}

int FileIndexTables::QueryFilesTableEngine(std::string_view query, std::string_view sort) {
  end_recording();
  return engine_query_.start(engine_files_, query, sort);
}

int FileIndexTables::QueryFilesTableUI(std::string_view query, std::string_view sort) {
  end_recording();
  return desktop_query_.start(desktop_files_, query, sort);
}

int FileIndexTables::query_versions(std::string_view query, std::string_view sort) {
  end_recording();
  return versions_query_.start(versions_, query, sort);
}

uint32_t FileIndexTables::FindFileIdOfPath(std::string_view path) {
  end_recording();
  // The lookup moves the current record of the table this cursor walks, so a caller must start its
  // desktop query again afterwards.
  desktop_query_.free();
  path_match match;
  // A search without a match still succeeds, with recno 0. The result 0 therefore covers both an
  // unrecorded path and a failed lookup, and match.exact is not asked for, so a path differing
  // only in case is accepted.
  if (find_path(desktop_files_, "BF_HASH", files::file_pth, path, match) != xbase::code::success ||
      match.recno == 0 || desktop_files_.data().go(match.recno) != xbase::code::success)
    return 0;
  return uint32_t(desktop_files_.integer(files::file_id));
}

}  // namespace qr::catalog
