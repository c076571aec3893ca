#pragma once
// The volumes (MEDIA.DBF) and their links to the sets written on them (MEDBKP.DBF): asking
// whether a volume is recorded, recording one, reading one back, linking a job to one, and the
// desktop program's tree-item handle of each. The engine's media layer and the desktop
// program call them, each in its own process, on the MediaTables of that process.
//
// A volume is found by its VOL_ID, or by its location (FILE_PTH) through the hash of the
// upper-cased path (path_lookup.h): letter case is ignored, the length must be equal.

#include <cstdint>
#include <string_view>

#include "catalog/catalog_records.h"
#include "catalog/media_tables.h"

namespace qr::catalog {

// How many live volumes have `vol_id` and `type`: 0, 1, or 2 for two or more (0 also when
// MEDIA.DBF is not open).
int count_volumes(MediaTables& m, uint32_t vol_id, int type);

// Whether a live volume has the location `path`.
bool volume_at(MediaTables& m, std::string_view path);

// The VOL_ID of the live volume at `path`: code::done, code::none, code::failed (MEDIA.DBF is
// not open). Unlike read_volume, the path may be of any length.
int volume_id_at(MediaTables& m, std::string_view path, uint32_t& vol_id);

// Appends the record's volume (H_TREEITEM 0, HASH of its location, the location's letters as
// given). code::done; code::lock_failed, code::append_start_failed, code::value_too_wide (a number
// the row cannot hold), code::duplicate_row (the VOL_ID is recorded already; the first row stays as
// it was), code::append_failed, code::unlock_failed.
int add_volume(MediaTables& m, const Media& record);

// Fills `record` from the volume of its VOL_ID, or, with VOL_ID 0, of its FILE_PTH:
// every column but H_TREEITEM, then FILE_PTH from the row when the VOL_ID was given (at most
// 99 bytes, terminated), else VOL_ID; BKP_COUNT is the number of the volume's links.
// code::done, 0 when no volume matches (the record is untouched), code::failed when MEDIA.DBF
// is not open.
int read_volume(MediaTables& m, Media& record);

// The tree-item handle of the volume with `type` and `vol_id`, or at `path`: code::done, 0
// when there is none, code::failed when MEDIA.DBF is not open.
int tree_item_of(MediaTables& m, int type, uint32_t vol_id, uint32_t& item);
int tree_item_at(MediaTables& m, std::string_view path, uint32_t& item);

// Links job record.REC_ID to volume record.VOL_ID, then counts one more write on the volume
// (NUM_WRITE). The two tables are locked one after the other, never both at once.
// code::done; code::failed (the volume is not recorded: the link is written all the same);
// code::query_not_made; code::rec_id_too_long, code::rec_id_empty; the link's write
// failures (as add_volume, code::duplicate_row when the job is linked to that set of the
// volume already: nothing written); the count's write failures (the link stays).
int link_volume(MediaTables& m, const Medbkp& record);

// Stores the desktop program's tree-item handle in the live volume with `vol_id`.
// code::done (also when no volume has the VOL_ID), 0 when MEDIA.DBF is not open,
// code::value_too_wide for a handle above the column's eight digits, or a write failure.
int set_tree_item(MediaTables& m, uint32_t vol_id, uint32_t item);

}  // namespace qr::catalog
