#pragma once
// One open catalogue table: an xBase table with its structural index, opened shared, created
// empty from its definition when it is not there, and its columns bound by name in the order
// of the definition (table_definitions.h), so that callers name columns by the definition's
// enums. A column the table file lacks stays unbound (column() negative) and every access to
// it fails with the engine's code::err_field.
//
// Used by one thread at a time (the catalogue serialises its callers).

#include <filesystem>
#include <string>
#include <vector>

#include "catalog/table_definitions.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/indexed_table.h"

namespace qr::catalog {

class catalog_table {
 public:
  // Opens the table at `path`; creates it from `def` when the file is not there (and `create`
  // is set). code::success, `open_code` when the engine could not open an existing table,
  // `create_code` when a missing table could not be created, or `open_code` again when
  // `create` is false and the table is missing. On failure nothing stays open. `created`, when
  // given, says whether this call made the table. Opened read-only (`access`), the table is
  // never created and nothing is written to it.
  int open(const std::filesystem::path& path, const table_definition& def, int open_code,
           int create_code, bool create = true, bool* created = nullptr,
           xbase::open_access access = xbase::open_access::read_write);
  // Closes the table (writing what is pending and releasing its lock): code::success or the
  // engine's failure.
  int close();
  bool is_open() const { return table_.is_open(); }

  xbase::table& data() { return table_.data(); }
  const xbase::table& data() const { return table_.data(); }
  xbase::compound_index& index() { return table_.index(); }
  const table_definition* definition() const { return def_; }

  // The table's index of the definition's column `c`, or a negative engine code.
  int column(int c) const {
    return size_t(c) < columns_.size() ? columns_[size_t(c)] : int(xbase::code::err_closed);
  }
  bool has_column(int c) const { return is_open() && column(c) >= 0; }

  // Column access by the definition's enums, on the current (or new) row.
  int text(int c, std::string& out) const { return data().get_text(column(c), out); }
  // The text with its trailing blanks dropped; empty when the column cannot be read.
  std::string trimmed(int c) const;
  int64_t integer(int c) const;
  int set_text(int c, std::string_view value) { return data().set_text(column(c), value); }
  int set_integer(int c, int64_t value) { return data().set_integer(column(c), value); }

  // The names of the columns of the table file at `path` (opened alone, without its index);
  // empty when it cannot be opened. Tells which columns a table lacks when its index cannot
  // be opened because a tag names a column that is not there.
  static std::vector<std::string> column_names(const std::filesystem::path& path);

 private:
  void bind();

  xbase::indexed_table table_;
  const table_definition* def_ = nullptr;
  std::vector<int> columns_;
};

}  // namespace qr::catalog
