#pragma once
// Copying a table's rows into a table of the same definition elsewhere (the program database
// copy of CopyTables): every row of the source in record order is appended to what the target
// holds, column by column by name, memo texts included. A row the source holds deleted stays
// deleted in the copy, so that a catalogue restored from the copy does not bring deleted
// jobs back. Rows that a unique tag of the target refuses (copied once already) are skipped.

#include <filesystem>
#include <span>

#include "catalog/catalog_table.h"

namespace qr::catalog {

// Opens (or creates) the target at `target` and appends the rows of the table at `source`
// (read through a handle of its own, so that handles the catalogue keeps open stay where they
// are) under the target's lock; the numeric columns of the definition named in `zeroed` are
// written 0 instead of their values. code::success, code::open_failed or code::create_failed for
// the target, or code::failed when the source cannot be opened or a row cannot be read or written.
int copy_table(const std::filesystem::path& source, const std::filesystem::path& target,
               const table_definition& def, std::span<const int> zeroed = {});

}  // namespace qr::catalog
