/*
 * Runs one change over the rows a filter selects, in two passes: rows_of collects their record
 * numbers, then for_each_row goes to each in turn and applies the change it was given. The three
 * public functions differ only in that change: a caller's column filler, a delete mark or a
 * recall.
 */
#include "catalog/row_marks.h"

#include <vector>

#include "catalog/catalog_codes.h"
#include "catalog/table_query.h"
#include "platform/xbase/codes.h"

namespace qr::catalog {
namespace {

// The rows of `filter`, by record number (changing a row may take it out of the query).
int rows_of(catalog_table& t, std::string_view filter, std::vector<uint32_t>& rows) {
  table_query query;
  int rc = query.start(t, filter);
  if (rc == code::no_row) return code::success;
  if (rc != code::row_found) return code::query_not_made;
  for (rc = xbase::code::success; rc == xbase::code::success; rc = query.skip())
    rows.push_back(t.data().recno());
  // Any stop other than end of file means the list may be incomplete, so for_each_row then changes
  // nothing.
  return rc == xbase::code::eof ? code::success : code::query_not_made;
}

int for_each_row(catalog_table& t, std::string_view filter, size_t& count,
                 const std::function<int()>& change) {
  count = 0;
  std::vector<uint32_t> rows;
  int rc = rows_of(t, filter, rows);
  // The first failure ends the loop: with rows 5, 9 and 12 and a failure at 9, count is 1 and 12
  // is not visited.
  for (size_t i = 0; rc == code::success && i < rows.size(); ++i) {
    rc = t.data().go(rows[i]) == xbase::code::success ? change() : code::write_failed;
    if (rc == code::success) ++count;
  }
  return rc;
}

int mark(catalog_table& t, int (xbase::table::*how)()) {
  xbase::table& d = t.data();
  if ((d.*how)() != xbase::code::success || d.flush() != xbase::code::success) {
    d.discard();
    return code::write_failed;
  }
  return code::success;
}

}  // namespace

int change_rows_locked(catalog_table& t, std::string_view filter, const row_filler& change,
                       size_t& count) {
  return for_each_row(t, filter, count, [&] { return change_row(t, change); });
}

int delete_rows_locked(catalog_table& t, std::string_view filter, size_t& count) {
  return for_each_row(t, filter, count, [&] { return mark(t, &xbase::table::delete_row); });
}

int recall_rows_locked(catalog_table& t, std::string_view filter, size_t& count) {
  return for_each_row(t, filter, count, [&] { return mark(t, &xbase::table::recall); });
}

}  // namespace qr::catalog
