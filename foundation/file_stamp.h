#pragma once
// Putting a recorded entry's attributes and times back on disk, and the archive-bit rule of a
// backup. Attributes and times go through the file layer (platform/fs), which keeps the DOS
// attributes and the creation time beside the file and sets times on read-only files too.
// Paths are Windows paths, used as given.

#include <cstdint>

#include "foundation/file_handle.h"
#include "foundation/file_info.h"
#include "foundation/unistr.h"

namespace qr {

// Mode bits of apply_file_stamp.
enum stamp_mode : int {
  stamp_clear_archive = 1,      // the file has been backed up
  stamp_set_archive = 2,        // the file has been written
  stamp_write_attributes = 4,   // put the recorded attributes back whatever they are
};

// Stores the attributes (0 means normal) when the file's own differ from them: result_ok, or
// result_failed when they could not be read or written.
int set_file_attributes(const unistr& path, uint32_t attributes);
// set_file_attributes with the recorded attributes.
int apply_file_attributes(const unistr& path, const file_info& info);

// Sets the creation, last-access and last-write times of the record (times not set are left
// as they are); when setting all three at once fails, each is tried alone. result_failed when
// any could not be set. The handle and the narrow-name flag change nothing here: names are
// the same in every form, and times are set by path.
int set_file_times(file_handle* handle, const unistr& path, const file_info& info,
                   bool narrow_name);

// After a file has been read or written: writes the attributes when mode bit 4 is set, or bit
// 1 and the record has the archive bit, or bit 2 and the record lacks it. With an open handle
// that is to write attributes, the handle is closed and the record's archive bit cleared (bit
// 1) or set (bit 2) first; the record's attributes are then written. Without a handle the
// record's attributes are written as they are. The times are put back in every case, and an
// open handle is closed. Always result_ok: what cannot be set stays as it is.
int apply_file_stamp(file_handle* handle, const unistr& path, file_info& info, int mode);

}  // namespace qr
