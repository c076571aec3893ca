#pragma once
// FileIndexTables: the per-job file index of one backup set, in the set's folder of the
// program database folder: BKPFILES.DBF (one row per recorded path) and FileVersions.dbf (one
// row per stored item, with its place on the media and its parent). One instance per process
// holds the open tables of both callers: the engine's BKPFILES.DBF (recording), the desktop
// program's BKPFILES.DBF (browsing), and one FileVersions.dbf shared by both; the three query
// cursors; the database folder text that every catalogue path is built on; and the key of the
// job whose tables the engine opened.
//
// Opening creates what is missing and reports what failed: a handle that could not be opened
// stays closed, and later operations on it fail with their own codes. Every operation other
// than recording first ends the engine's recording hold (recording_session.h).
//
// Not thread-safe: the catalogue serialises its callers. While the engine records, a thread of
// its own appends the FileVersions.dbf rows (version_writer.h); versions() and the end of the
// hold wait for it, so that every other use finds the table as one thread would have left it.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/catalog_table.h"
#include "catalog/database_folder.h"
#include "catalog/job_folder_handle.h"
#include "catalog/recording_session.h"
#include "catalog/table_query.h"
#include "catalog/version_writer.h"

namespace qr::catalog {

class FileIndexTables {
 public:
  // The running totals of the desktop program's size counts (the system-state size, the
  // statistics of a selection): written by the thread that counts, read by another while it
  // counts, hence atomic.
  struct running_totals {
    std::atomic<uint64_t> bytes{0};
    std::atomic<uint64_t> files{0};
    // A count's flags: asked to stop, finished (or stopped), under way. The interface thread
    // sets and reads them while the totals thread counts, without the catalogue's lock.
    std::atomic<bool> cancel{false};
    std::atomic<bool> complete{false};
    std::atomic<bool> counting{false};
  };
  running_totals& totals() { return totals_; }

  // The program database folder and the engine's job (set by the catalogue's opens).
  database_folder& folder() { return folder_; }
  const std::string& engine_key() const { return engine_key_; }
  void set_engine_key(std::string_view key) { engine_key_.assign(key); }

  // Opens <dbDir><recId>\BKPFILES.DBF into the engine or the desktop handle and
  // <dbDir><recId>\FileVersions.dbf into the shared handle, creating missing tables (the
  // desktop's read-only when asked, creating nothing); `dbDir` ends with its separator.
  // code::success, code::bad_job_key, code::open_failed, code::create_failed (the first
  // failure; the other table is still opened).
  int OpenVersionTablesEngine(std::string_view dbDir, std::string_view recId);
  int OpenVersionTables(std::string_view dbDir, std::string_view recId,
                        xbase::open_access access = xbase::open_access::read_write);
  // The engine's open of its job: stores the folder (`dbDir` without its trailing separator)
  // and the key, creates the job's folder when missing and opens the pair as above.
  int OpenJobIndexEngine(std::string_view dbDir, std::string_view recId);

  // The closing steps of the desktop program and of the engine: code::success,
  // code::query_not_freed or code::close_failed. Each clears what it closed.
  int close_desktop();
  int close_engine();
  // Frees the cursors and closes the shared table and both BKPFILES.DBF handles.
  // code::success.
  int CloseVersionTables();

  // A new cursor over the engine's or the desktop's BKPFILES.DBF, or over FileVersions.dbf,
  // on its first row: code::row_found, code::no_row, code::query_not_made,
  // code::query_refused.
  int QueryFilesTableEngine(std::string_view query, std::string_view sort);
  int QueryFilesTableUI(std::string_view query, std::string_view sort);
  int query_versions(std::string_view query, std::string_view sort);

  // The FILE_ID of a recorded path in the desktop's BKPFILES.DBF; 0 when it is not recorded.
  uint32_t FindFileIdOfPath(std::string_view path);
  // Appends the pair of job `key` to <db>Database\<key>\; skips the special keys and the
  // engine's job. code::success or code::failed.
  int CopyJobIndex(std::string_view key);
  // Removes the folders of job `key` that no longer lead to a file (FileVersions.dbf): 0 when
  // no file row is left (all of the job's rows are deleted), 1 when some remain,
  // code::failed when no cursor can be made.
  int PruneJobIndex(std::string_view key);
  // Marks deleted the file rows of the open FileVersions.dbf whose data lies on the medium of
  // sequence number `seq`, and raises its pack marker. code::success, code::query_not_made,
  // code::write_failed.
  int delete_medium_files(int seq);

  catalog_table& engine_files() { return engine_files_; }
  catalog_table& desktop_files() { return desktop_files_; }
  // FileVersions.dbf once every row the recording queued is in it (version_writer.h).
  catalog_table& versions() {
    version_rows_.wait();
    return versions_;
  }
  bool versions_open() const { return versions_.is_open(); }
  // Where recording queues its FileVersions.dbf rows.
  version_writer& version_rows() { return version_rows_; }
  table_query& engine_query() { return engine_query_; }
  table_query& desktop_query() { return desktop_query_; }
  table_query& versions_query() { return versions_query_; }
  recording_session& session() { return session_; }
  // Ends the engine's recording hold (see above) once every queued row is in; the failure of
  // the end, if any. A failure of a queued row stays for the next recording call to report.
  int end_recording();

 private:
  int open_pair(std::string_view dbDir, std::string_view recId, catalog_table& files,
                job_folder_handle& folder, bool make_folder,
                xbase::open_access access = xbase::open_access::read_write);
  int close_files(catalog_table& files, table_query& query);
  int close_versions();
  int mark_pack_pending();

  database_folder folder_;
  std::string engine_key_;
  // Each side's job folder, held while its tables are (FileVersions.dbf is reached through the
  // folder of the side that opened it last, which holds its folder as long as the table).
  job_folder_handle engine_folder_, desktop_folder_;
  catalog_table engine_files_, desktop_files_, versions_;
  version_writer version_rows_{versions_};
  table_query engine_query_, desktop_query_, versions_query_;
  recording_session session_;
  running_totals totals_;
};

}  // namespace qr::catalog
