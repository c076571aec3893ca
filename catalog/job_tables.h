#pragma once
// JobTables: JobsTable.dbf, one row per job plus its special rows, as the two kinds of caller
// hold it: the desktop program's handle with its three query cursors (backup sets, scripts,
// logs), and the engine's handle with its one cursor, which the engine's job-script reader
// also opens alone. Each process opens only its own side.
//
// Opening creates a missing table with its format row ("version") and checks that the columns
// the caller's side relies on are there; a handle whose open fails is left closed and the
// failure is returned.

#include <filesystem>
#include <string>

#include "catalog/catalog_table.h"
#include "catalog/table_query.h"

namespace qr::catalog {

// One of the desktop program's listings over JobsTable.dbf: its query, whether a listing was
// made (it stays made after its last row for some listings), and whether its first row was
// handed out.
struct job_listing {
  table_query query;
  bool active = false;
  bool started = false;
  void free() {
    query.free();
    active = started = false;
  }
};

class JobTables {
 public:
  enum class side { desktop, engine, plain };

  // Opens <db>\JobsTable.dbf for a side (`plain`: the engine's handle, checking no column),
  // read-only when asked (then a missing table stays missing). code::success,
  // code::open_failed, code::create_failed, or the code of the first required column that the
  // table lacks (code::column_*).
  int open(side s, const std::filesystem::path& db,
           xbase::open_access access = xbase::open_access::read_write);

  // Frees the desktop side's cursors and closes its handle: code::success or
  // code::close_failed.
  int close_desktop();
  // Frees the engine's cursor and closes its handle: code::success or the engine's failure
  // as code::close_failed.
  int close_engine();

  catalog_table& desktop() { return desktop_; }
  catalog_table& engine() { return engine_; }
  job_listing& backup_sets() { return backup_sets_; }
  job_listing& scripts() { return scripts_; }
  job_listing& logs() { return logs_; }
  table_query& engine_query() { return engine_query_; }
  // The script path the scripts cursor reported last.
  std::string& last_script_path() { return last_script_path_; }

  // Packs the desktop handle's table (rows marked deleted removed, index rebuilt), and
  // compacts its memo file when asked, under the whole-table lock. code::success or
  // code::failed.
  int pack_desktop(bool compress_memo);

 private:
  int write_format_row(catalog_table& t);

  catalog_table desktop_, engine_;
  job_listing backup_sets_, scripts_, logs_;
  table_query engine_query_;
  std::string last_script_path_;
};

// Packs an open table and, when asked, compacts its memo file, under one hold of its lock:
// code::success or code::failed. pack_locked does the same for a caller that holds the lock.
int pack_table(catalog_table& t, bool compress_memo);
int pack_locked(catalog_table& t, bool compress_memo);

}  // namespace qr::catalog
