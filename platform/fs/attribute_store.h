#pragma once
// DOS attributes and creation times of host files.
//
// - Directory, sparse and reparse point (a symbolic link, never followed) come from the
//   file itself, and so does device: a named pipe, socket or device node, whose data is no
//   file's content (opening one may wait for ever or reach the hardware).
// - Read-only is the absence of the owner's write bit for files: setting it removes every
//   write bit, so writes are refused; clearing it gives the owner the write bit back. For
//   directories it is only recorded (it never stopped anyone writing into a folder).
// - Hidden, system, archive, temporary, offline, not-indexed and compressed live in the
//   extended attribute user.DOSATTRIB (dos_attrib_blob.h), with the creation time.
// - Archive: a file nobody has cleared the bit of counts as archived-pending (set). When we
//   clear it we also write the file's archive mark (archive_mark.h), and the bit counts as set
//   again as soon as the file is no longer the one the mark was taken of. A file that has no
//   record and needs none but for the cleared bit gets the mark alone. Our own changes of its
//   times and attributes are followed by a new mark, so they never set the bit.
// - Creation time: the stored one when there is one (a restored file keeps the time it was
//   given, which the file system's birth time cannot), else the birth time, else the older of
//   the change and modification times.
// - On a file system without extended attributes: read-only as above, hidden for names
//   beginning with '.', archive always set, and the other bits cannot be kept (setting them
//   succeeds without effect, as on a file system that has no room for them).
// Setting the extended attributes of a read-only file needs the write bit, so it is given
// for the moment of the change and taken away again.

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/fs/archive_mark.h"
#include "platform/fs/dos_attrib_blob.h"
#include "platform/fs/entry_xattr.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/file_time.h"
#include "platform/fs/fs_codes.h"

namespace qr::fs {

struct dos_state {
  uint32_t attributes = 0;  // never 0: attr_normal when no other bit is set
  file_time created = 0;
  read_dos_record record;   // what was read of the stored information (not `read` for a link)
};

// The state of the entry at `host_path`, whose lstat result is `st` and whose birth time (0
// when unknown) is `birth`.
dos_state read_dos_state(const std::string& host_path, const struct stat& st, file_time birth);
// The same of an entry named through its open folder (entry_xattr.h); without `read_stored`
// nothing stored is read, and the state is what the file itself gives (as on a file system
// without extended attributes, but for the hidden bit of a name beginning with a dot).
dos_state read_dos_state(const entry_ref& entry, const struct stat& st, file_time birth,
                         bool read_stored = true);

// Stores the attributes (the bits of stored_attributes; attr_normal alone means none).
result write_attributes(const std::string& host_path, uint32_t attributes);
// Whether the entry as it stands now (its lstat result) is the file that was backed up.
using unchanged_test = std::function<bool(const struct stat& st)>;
// Clears the archive bit of the entry at `host_path` if `unchanged` says it is the file that
// was backed up and the bit is set, keeping its other attributes and its creation time: what
// reading the attributes and then write_attributes without the archive bit do, with the entry's
// status and DOS information read once. `cleared` says whether it was cleared (a link, which
// keeps no attributes here, counts as cleared). ok also when there was nothing to clear.
// `after`, when given, receives the entry's status once done (as `unchanged` saw it when
// nothing was written).
result clear_archive_attribute(const std::string& host_path, const unchanged_test& unchanged,
                               bool& cleared, struct stat* after = nullptr);
// The same of an entry named through its open folder (entry_xattr.h). `listed`, when given, is
// what a listing read of its DOS information: taken as it stands while the entry's change
// time is still the one seen then, read again otherwise.
result clear_archive_attribute(const entry_ref& entry, const unchanged_test& unchanged,
                               bool& cleared, struct stat* after = nullptr,
                               const read_dos_record* listed = nullptr);
// Stores the creation time.
result write_creation_time(const std::string& host_path, file_time created);
// Called after our own change of times: keeps a cleared archive bit cleared.
void renew_archive_record(const std::string& host_path);

// Puts attributes and times on a regular file this process has just created and written,
// through its open descriptor `fd` (no path is looked up, so nothing can be swapped in between
// the steps). With mark_new_file after it, ends in the state that write_attributes and then
// setting the times by path give such a file: the same stored attributes and creation time,
// the times, the write bits removed for read-only, and the archive mark of a cleared bit. A
// time of 0 leaves that time as it is. ok, or the first failure (what failed stays as it is).
// `after`, when given and the result is ok, receives the file's status with its owner, group
// and mode as they now stand (what comes next then need not ask for it again); without it, a
// file that is not made read-only is stamped without a stat.
//
// The archive mark is left owed in `owed`, not written: what the caller still does to the file
// (its security, the link or rename that names it) moves its change time, which a mark written
// before covers only for a moment, so that on a busy machine a restored file's cleared bit read
// as set again. The caller writes it with mark_new_file once every other change is made.
struct owed_mark {
  bool owed = false;      // the bit is cleared and the file system keeps attributes
  bool recorded = false;  // a record was written, so the file system is known to keep them
};
result stamp_new_file(int fd, uint32_t attributes, file_time created, file_time accessed,
                      file_time written, owed_mark& owed, struct stat* after = nullptr);
// Writes the mark stamp_new_file left owed (nothing when none is), last of the file's changes.
result mark_new_file(int fd, const owed_mark& owed);

}  // namespace qr::fs
