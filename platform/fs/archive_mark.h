#pragma once
// The archive mark: what keeps a cleared archive bit cleared until the file changes. When the
// bit is cleared (a backup stored the file, a restore gave it a cleared bit, our own change of
// its times kept it), the extended attribute "user.quorkeeper.archive" records the file's
// write time and size and the last change time the mark covers; the bit counts as set again
// as soon as the write time or size differ, or the file's change time is later than that.
//
// The change time moves with every change of the file, its content, times, mode, names or
// attributes, the mark's own write included: so the mark cannot hold the change time its own
// write gives. It holds instead a time read from the clock just before it is written, plus a
// millisecond, and is read back once written: a mark whose write left the change time later
// than that (the writer was held up) is written again with a wider margin, and one that still
// does not cover its write counts the file as changed. A file the backup itself changed after
// it read it is only marked while its change time is still the one the backup's last own
// change gave it. So any change after the mark, however soon, is seen, unless it falls within
// the millisecond after the mark's write, or within one tick of a file system whose change
// times count only clock ticks. A file system that keeps change times to the millisecond or
// coarser cannot tell such a change at all: its files are marked as changed, and so backed up
// every time rather than missed.
//
// The attribute is 24 bytes, three little-endian 64-bit numbers: the write time and the size
// as the file's status gives them (nanoseconds since 1970, bytes), then the change time the
// mark covers in nanoseconds with its top bit set. Marks written before had no top bit there
// but the clock time read just before their write; they are read as covering the 10 ms after
// it, far more than their own write took (a file whose mark was written slower than that is
// backed up once more). An older reader takes a mark of today's for one whose file changed, so
// it backs the file up rather than misses it.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fs/entry_xattr.h"
#include "platform/fs/fs_codes.h"

namespace qr::fs {

inline constexpr char archive_record_xattr[] = "user.quorkeeper.archive";

struct archive_mark {
  int64_t written_ns = 0;  // the write time
  int64_t size = 0;
  int64_t changed_until_ns = 0;  // the last change time the mark covers
};

// The attribute's bytes; a mark of `changed_until_ns` 0 covers no change time at all.
std::vector<uint8_t> encode_archive_mark(const archive_mark& mark);
// False when the bytes are no mark.
bool decode_archive_mark(const uint8_t* bytes, size_t length, archive_mark& mark);

// Whether the file, as `st` shows it now, is the one the mark was taken of.
bool archive_mark_holds(const archive_mark& mark, const struct stat& st);

// The mark of the entry at `host_path` (a link is not followed), or of the open file `fd`;
// false when it has none that can be read.
bool read_archive_mark(const std::string& host_path, archive_mark& mark);
bool read_archive_mark(int fd, archive_mark& mark);
// The same of an entry named through its open folder (entry_xattr.h).
bool read_archive_mark(const entry_ref& entry, archive_mark& mark);

// Marks the file as `known` shows it (its status after the caller's own last change to it,
// which the caller made sure is still the file's): the open file `fd`, or the entry at
// `host_path` (not followed). Lends the owner's write bit for the moment of the
// write when the file lacks it (its attributes cannot be written else). `held`: whether the
// mark covers the file as it now stands; when it could not (the file changed meanwhile, the
// write was held up each time, the file system cannot tell), what is left is a mark that
// counts the file as changed. `after`, when given: the file's status once done.
result mark_archived(int fd, const struct stat& known, bool& held, struct stat* after = nullptr);
result mark_archived(const std::string& host_path, const struct stat& known, bool& held,
                     struct stat* after = nullptr);
result mark_archived(const entry_ref& entry, const struct stat& known, bool& held,
                     struct stat* after = nullptr);

}  // namespace qr::fs
