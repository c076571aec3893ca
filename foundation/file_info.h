#pragma once
// file_info: what the engine records of one directory entry: its name, four time stamps,
// sizes and attributes. Directory scans (dir_scan.h) fill it; the properties record carries it
// between a backup and a restore, and the stamp operations (file_stamp.h) put it back on disk.
//
// Times keep the full precision of the file system's file times (100 ns), so a file whose
// times are put back from a record is left exactly as it was.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/bigint.h"
#include "foundation/datetime.h"
#include "foundation/file_time.h"
#include "foundation/unistr.h"

namespace qr {

struct file_info {
  // Field sizes in UTF-16 units, the terminating NUL included.
  static constexpr size_t name_size = 260;
  static constexpr size_t short_name_size = 14;

  // A cleared record, named `name` when one is given.
  explicit file_info(const char16_t* name = nullptr);

  // Empty names, times not set, sizes and every further field 0.
  void clear();
  // Sets or clears the archive bit (0x20) in the recorded attributes.
  void set_archive(bool on);
  // Copies a name in, cut to the field (never in the middle of a surrogate pair).
  void set_name(std::u16string_view text);
  void set_short_name(std::u16string_view text);
  std::u16string_view name_view() const { return name; }

  char16_t name[name_size] = {};
  char16_t short_name[short_name_size] = {};  // there are no 8.3 names here: always empty
  datetime created;
  datetime accessed;
  datetime modified;
  datetime archived;  // not set by a scan
  bigint size;
  bigint compressed_size;  // bytes on disk for compressed or sparse files, else the size
  uint32_t attributes = 0;
  // Kept for the properties record; a scan leaves them 0.
  uint32_t spare_words[5] = {};
  bigint spare_size;
  uint32_t acl_size = 0;  // bytes of the file's security descriptor
};

// A stamp from a file time (0, or a time before 1602, leaves it not set), and the file time of
// a stamp (0 when not set), both to the 100-ns tick.
void set_stamp(datetime& stamp, file_time value);
file_time stamp_file_time(const datetime& stamp);
// The file time a stamp made from `value` gives back: stamp_file_time of set_stamp, without
// the stamp's local-time fields where the stamp holds the time whole.
file_time through_stamp(file_time value);

// The size on disk of a file that is compressed or sparse: what the file system has allocated
// for it, never more than its length. Other files count their length.
bigint on_disk_size(uint32_t attributes, uint64_t size, uint64_t allocated);

// For a record whose attributes say compressed (0x800) or sparse (0x200), the bytes on disk of
// the file `directory` + "\" + name, when the file system can tell; otherwise the recorded
// size.
bigint compressed_size(const file_info& info, const unistr& directory);

}  // namespace qr
