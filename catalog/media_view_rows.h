#pragma once
// The media side of the media view's update cursor: the volumes of the sets recorded after a
// date, one job-volume link per call, for the desktop program's UpdateMediaBackups. The walk
// joins the desktop JobsTable.dbf (master) to its links in MEDBKP.DBF and each link to its
// volume in MEDIA.DBF; it lists imports before backups, then by medium family, by volume
// number and newest first. A backup is listed when it holds files and is not a special row;
// a set without links is listed once with a blank volume.
//
// The walk's rows are settled when it starts; each later call moves one row on, so a walk of n
// rows costs on the order of n steps (rows are read again at every move, so a change to a row
// shows).

#include <functional>
#include <string_view>

#include "catalog/catalog_records.h"
#include "catalog/catalog_table.h"
#include "catalog/media_tables.h"

namespace qr::catalog {

// With `active` false starts a walk of the sets whose BKP_DATE (14 digits) is after `date`;
// with `active` true goes on with the walk started before, whatever date is passed now.
// xbase::code::success with `out` filled from the row's volume (every column; texts without
// trailing blanks, FILE_PTH at most 99 bytes) and `jobs` on the row's set; xbase::code::eof at
// the end, or when the walk cannot be made or moved (the cursor is then ended).
// Moves a media-view walk: with `active` false starts it anew (`build_walk` makes the relation)
// on its first row, else one row on. xbase::code::success on a row; at the end, or when the
// walk cannot be made or moved, the cursor ends, the relation is freed and the result is
// xbase::code::eof.
int step_view(MediaTables::view_cursor& cursor, xbase::relation& walk, bool active,
              const std::function<int(xbase::relation&)>& build_walk);

// Fills `out` from the current row of MEDIA.DBF: every column, texts without trailing blanks,
// FILE_PTH at most 99 bytes, and H_TREEITEM only when asked.
void fill_volume(const catalog_table& media, Media& out, bool with_tree_item);

int NextMediaViewRow(MediaTables& m, catalog_table& jobs, Media& out, bool active,
                     std::string_view date);

}  // namespace qr::catalog
