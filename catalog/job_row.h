#pragma once
// Whole JobsTable.dbf rows: the engine's row of a finished job written from its `Backup`
// record, and the desktop program's current row read back into one.

#include <string_view>

#include "catalog/catalog_records.h"
#include "catalog/catalog_table.h"

namespace qr::catalog {

// The tests a record passes before its row is written, in their order: code::success or the
// code of the first that fails (code::rec_id_too_long ... code::seq_no_too_large, see
// catalog_codes.h). Texts are taken up to their terminator and measured without trailing
// blanks, except that the digit test of BKP_DATE sees its blanks. A number of the record that
// its column cannot hold (MAX_SEQ_NO, STATUS_IND, ACTIVITY, FILES, BYTES, MED_TYPE) does not
// refuse the row: the nearest value the column holds is stored, with a warning.
int check_job_row(const Backup& record);

// Appends the record's row to `jobs` (the engine's JobsTable.dbf) under the whole-table lock,
// taken only once the record passed its tests. code::success; a test's code; or a failure of
// the write: code::lock_failed, code::append_start_failed, a refused value's code
// (code::rec_id_refused ...), code::duplicate_row when a row with the same REC_ID and
// BKP_DATE exists (nothing is added), code::append_failed, code::unlock_failed.
int AppendJobRow(catalog_table& jobs, const Backup& record);

// Fills `record` from the current row of `jobs`: texts without trailing blanks, numbers as
// integers, IDX_PTH into VIEW_IDX_PTH. SCRIPT_PTH only for a backup (ACTIVITY 0); a restore's
// or import's SCRIPT is the name of its set file when BKPSET_PTH names one (set_name_of).
void ReadJobRow(const catalog_table& jobs, Backup& record);

// The name a restore or import is shown by: the text of `bkpset_pth` after its last "\", cut
// before the first ".qk7" in it. False (and `name` untouched) when the path holds no "\".
bool set_name_of(std::string_view bkpset_pth, std::string_view& name);

}  // namespace qr::catalog
