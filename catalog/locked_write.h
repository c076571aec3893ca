#pragma once
// Writes to a catalogue table under its whole-table lock, held for one operation only, so
// that the other processes sharing the table wait as briefly as possible. Every step reports
// its own failure, so that no refused or unwritten row is ever taken for a written one.

#include <cstdint>
#include <functional>
#include <string_view>

#include "catalog/catalog_table.h"

namespace qr::catalog {

// Sets columns of the table's current or new row: code::success or a failure code.
using row_filler = std::function<int(catalog_table&)>;

// Runs `work` under the table's lock. code::lock_failed, else work's result, or
// code::unlock_failed when work succeeded but the release (which writes a changed row) failed.
int under_lock(catalog_table& t, const std::function<int()>& work);

// With the lock held: starts a blank row, lets `fill` set it and appends it. code::success,
// code::append_start_failed, fill's failure (the row is dropped), code::duplicate_row (a
// unique tag holds its key), code::append_failed.
int append_row(catalog_table& t, const row_filler& fill);
// With the lock held: lets `change` set columns of the current row and writes it.
// code::success, change's failure (the changes are dropped), code::duplicate_row,
// code::write_failed.
int change_row(catalog_table& t, const row_filler& change);

// append_row under the lock.
int append_locked(catalog_table& t, const row_filler& fill);

// Column setters for fillers: code::success, code::value_too_wide when a number does not fit
// its column, else `failure`.
int put_integer(catalog_table& t, int column, int64_t value, int failure);
int put_text(catalog_table& t, int column, std::string_view text, int failure);

}  // namespace qr::catalog
