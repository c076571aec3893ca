#pragma once
// Changing every row a filter selects, for a caller that holds the table's lock: the rows are
// found and changed under one hold, so that no other process can pack the table between the
// query and the change and so move another row to the place that was found.

#include <cstddef>
#include <string_view>

#include "catalog/catalog_table.h"
#include "catalog/locked_write.h"

namespace qr::catalog {

// Lets `change` set columns of each row of `filter` and writes it; `count` gets the rows
// changed. code::success, code::query_not_made, or the first failure of a change (the rows
// before it stay changed).
int change_rows_locked(catalog_table& t, std::string_view filter, const row_filler& change,
                       size_t& count);
// Marks each row of `filter` deleted; `count` as above.
int delete_rows_locked(catalog_table& t, std::string_view filter, size_t& count);
// Marks each row of `filter` live again.
int recall_rows_locked(catalog_table& t, std::string_view filter, size_t& count);

}  // namespace qr::catalog
