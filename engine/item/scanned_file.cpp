/*
 * Turns a listing's status into a descriptor's, field by field, without opening the file.
 */
#include "engine/item/scanned_file.h"

namespace qr::engine {

file_handle::status scanned_file::handle_status() const {
  file_handle::status out;
  out.size = int64_t(status.size);
  out.modified = status.written_exact;
  out.changed = status.changed_exact;
  out.device = status.device;
  out.inode = status.file_id;
  out.links = status.links;
  // Of the three times, only this one goes through a conversion.
  out.accessed = fs::to_timespec(status.accessed);
  out.mode = status.mode;
  return out;
}

}  // namespace qr::engine
