/*
 * Fills the size, type and picture columns for one entry; a drive is handled first and returns
 * early, so its size stays empty.
 */
#include "desktop/backup/file_list_row.h"

#include "desktop/app/size_text.h"
#include "desktop/backup/file_types.h"
#include "desktop/backup/tree_rows.h"

namespace qr::desktop {

file_list_row file_list_row_of(const folder_entry& entry) {
  file_list_row row;
  if (entry.drive) {
    row.type = drive_type_text(entry.drive_kind);
    row.picture = {true, drive_icon_of(entry.drive_kind)};
    return row;
  }
  // The system state's components have no size of their own.
  if (item_kind_of(entry.path) == ordinary_item) row.size = list_size_text(entry.size);
  row.type = file_type_name(entry.name, entry.folder);
  // With no drive icon set, the folder flag alone tells the picture.
  row.picture = {entry.folder, std::nullopt};
  return row;
}

}  // namespace qr::desktop
