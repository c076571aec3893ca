#pragma once
// The restore wizard's source list: the backup sets the catalogue's job table holds (backups
// and imports that have a set file, first sequence only, newest first), as the list shows
// them. User-interface thread; the desktop's handle on the job table (catalog/qrcatalog.h)
// must be open.

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/catalog_records.h"

namespace qr::desktop {

struct restore_source_row {
  std::string name;        // the set's SCRIPT text, "Unknown" when it has none
  std::string media_text;  // "Disk", "Tape" or "CD/DVD"
  std::string date_text;   // when the job started, as asctime writes it without its line end
  uint32_t number = 0;     // the job key read as a hexadecimal number
};

// The rows, newest first. Empty when the table cannot be read.
std::vector<restore_source_row> read_restore_sources();
// The list's row of one job row.
restore_source_row source_row_of(const Backup& row);

// The list's text of a set's medium type: disk types 0, 1 and 5, tape 2 and 3, CD/DVD others.
const char* source_media_text(int media_type);
// The date column of a job key's start time: the first 24 characters of asctime.
std::string source_date_text(uint32_t number);

inline constexpr char unknown_set_text[] = "Unknown";

}  // namespace qr::desktop
