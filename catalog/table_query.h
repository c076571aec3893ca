#pragma once
// A query cursor over one catalogue table: a dBASE filter and an optional sort, walked row by
// row; each move leaves the table's handle on the row. Filters whose parts compare a tag's key
// expression with a constant read only the rows of that tag (platform/xbase/query_plan.h).
//
// A cursor refers to its table and must be freed before the table closes.

#include <string_view>

#include "catalog/catalog_table.h"
#include "platform/xbase/relation.h"

namespace qr::catalog {

class table_query {
 public:
  // Frees the cursor it held and makes a new one over `t` and moves to its first row:
  // code::row_found, code::no_row, code::query_not_made (the table is not open) or
  // code::query_refused (the filter or sort is not a valid expression; the cursor is freed).
  int start(catalog_table& t, std::string_view filter, std::string_view sort = {});
  // The same without moving: code::success or the failures above.
  int make(catalog_table& t, std::string_view filter, std::string_view sort = {});
  // The engine's results: code::success, code::eof after the last row, or a failure.
  int top();
  int skip();
  void free();
  bool active() const { return active_; }
  catalog_table* table() const { return table_; }

 private:
  xbase::relation relation_;
  catalog_table* table_ = nullptr;
  bool active_ = false;
};

}  // namespace qr::catalog
