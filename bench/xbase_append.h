#pragma once
// Appending rows shaped like the per-job file table (BKPFILES.DBF, all nine tags kept up to
// date) to a new table under one lock: the table engine's own measure of work, which the
// xBase bench sets beside SQLite and the selection bench sets its figures beside.

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "bench/file_rows.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/indexed_table.h"
#include "platform/xbase/tests/system_tables.h"

namespace qr::bench {

inline const auto& files_table() { return qr::xbase::testing::system_table("BKPFILES.DBF"); }

inline int append_file_row(qr::xbase::table& d, const file_row& row) {
  using qr::xbase::code::success;
  int rc;
  if ((rc = d.append_start()) != success || (rc = d.set_integer("FILE_ID", row.id)) != success ||
      (rc = d.set_text("FILE_PTH", row.path)) != success ||
      (rc = d.set_integer("HASH", row.hash)) != success ||
      (rc = d.set_integer("MAX_FILEID", row.max_file_id)) != success ||
      (rc = d.set_text("FILE_NAME", row.name)) != success ||
      (rc = d.set_integer("SORT_IND", 0)) != success ||
      (rc = d.set_integer("FILE_TYPE", row.file_type)) != success ||
      (rc = d.set_integer("FILE_IND", row.file_ind)) != success)
    return rc;
  return d.append();
}

// Creates the table at `path` anew (its index and memo beside it) and appends `rows` rows
// under one lock; `each` is called every thousand rows. False when anything failed.
template <typename Each>
bool append_file_rows(const std::filesystem::path& path, uint32_t rows, Each each) {
  using qr::xbase::code::success;
  for (const char* ext : {".DBF", ".CDX", ".FPT"}) {
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(path).replace_extension(ext), ec);
  }
  qr::xbase::indexed_table t;
  if (t.create(path, files_table().fields, files_table().tags) != success) return false;
  qr::xbase::table& d = t.data();
  int rc = d.lock_all();
  file_rows source(rows);
  file_row row;
  for (uint32_t i = 1; rc == success && i <= rows; ++i) {
    source.make(i, row);
    rc = append_file_row(d, row);
    if (i % 1000 == 0) each();
  }
  const int released = d.unlock();
  return rc == success && released == success && t.close() == success;
}

}  // namespace qr::bench
