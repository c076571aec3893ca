/*
 * Holds one SQLite connection to a table of file rows and two statements prepared on it, an insert
 * and a lookup by file_id. create() or open() has to succeed before any row is touched, since both
 * end in prepare(); append() and seek() then bind, step and reset a statement, so its SQL is
 * parsed once for a whole run. begin() and commit() bracket many appends in one transaction.
 */
#include "bench/sqlite_file_table.h"

#include <system_error>

namespace qr::bench {

bool sqlite_file_table::exec(const char* sql) {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool sqlite_file_table::prepare() {
  return exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;") &&
         sqlite3_prepare_v2(db_,
                            "INSERT INTO files VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6, ?7, 0)", -1,
                            &insert_, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(db_,
                            "SELECT file_id, file_pth, hash, max_fileid, file_name, sort_ind, "
                            "file_type, file_ind, updt_vers FROM files WHERE file_id = ?1",
                            -1, &select_, nullptr) == SQLITE_OK;
}

bool sqlite_file_table::create(const std::filesystem::path& path) {
  close();
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return sqlite3_open(path.c_str(), &db_) == SQLITE_OK &&
         exec("CREATE TABLE files (file_id INTEGER, file_pth TEXT, hash INTEGER, "
              "max_fileid INTEGER, file_name TEXT, sort_ind INTEGER, file_type INTEGER, "
              "file_ind INTEGER, updt_vers INTEGER);"
              "CREATE UNIQUE INDEX file_tag ON files (file_id);"
              "CREATE INDEX bf_hash ON files (hash);"
              "CREATE INDEX bf_des ON files (file_id DESC);"
              "CREATE INDEX bf_maxf_id ON files (max_fileid);"
              "CREATE INDEX bf_updtver ON files (updt_vers);"
              "CREATE INDEX bf_asc_1 ON files (upper(file_name));"
              "CREATE INDEX bf_asc_2 ON files (file_type);"
              "CREATE INDEX bf_asc_3 ON files (file_ind);"
              "CREATE INDEX bf_sort ON files (sort_ind);") &&
         prepare();
}

bool sqlite_file_table::open(const std::filesystem::path& path) {
  close();
  // Without the create flag a missing file is an error here, not a new empty database.
  return sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
         prepare();
}

void sqlite_file_table::close() {
  // Statements go first: sqlite3_close refuses a connection that still has one.
  sqlite3_finalize(insert_);
  sqlite3_finalize(select_);
  insert_ = select_ = nullptr;
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
}

bool sqlite_file_table::begin() { return exec("BEGIN"); }
bool sqlite_file_table::commit() { return exec("COMMIT"); }

bool sqlite_file_table::append(const file_row& row) {
  sqlite3_bind_int64(insert_, 1, row.id);
  // Bound without a copy, so the row's strings have to stay unchanged until the step below.
  sqlite3_bind_text(insert_, 2, row.path.data(), int(row.path.size()), SQLITE_STATIC);
  sqlite3_bind_int64(insert_, 3, row.hash);
  sqlite3_bind_int(insert_, 4, row.max_file_id);
  sqlite3_bind_text(insert_, 5, row.name.data(), int(row.name.size()), SQLITE_STATIC);
  sqlite3_bind_int(insert_, 6, row.file_type);
  sqlite3_bind_int(insert_, 7, row.file_ind);
  const bool done = sqlite3_step(insert_) == SQLITE_DONE;
  sqlite3_reset(insert_);
  return done;
}

bool sqlite_file_table::seek(uint32_t id) {
  sqlite3_bind_int64(select_, 1, id);
  bool found = sqlite3_step(select_) == SQLITE_ROW;
  // Every column read, as a row read by the table engine holds them all.
  for (int c = 0; found && c < sqlite3_column_count(select_); ++c)
    if (sqlite3_column_type(select_, c) == SQLITE_TEXT) found = sqlite3_column_text(select_, c);
  // Compared before the reset, after which the row's columns can no longer be read.
  found = found && sqlite3_column_int64(select_, 0) == id;
  sqlite3_reset(select_);
  return found;
}

}  // namespace qr::bench
