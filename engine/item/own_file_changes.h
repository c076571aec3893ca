#pragma once
// The backup's own changes to the files it stores. Putting back the access time reading moved,
// and taking a file's archive mark once its set closed, move the file's change time, which is
// what tells a file rewritten with its write time put back. Another name of the same file (a
// hard link) read meanwhile must not take them for a change, nor may the clearing of archive
// bits at the job's end. So the backup's own changes to a file of more than one name are made
// one at a time, each noted with the change time it found and the one it left, and the status
// of such a file is taken between them, never in the middle of one: a change time that went
// from one value to another only by noted steps was moved by the backup alone. A file of one
// name has no other name to be read under, and nothing is noted for it.

#include <cstdint>
#include <ctime>

#include "foundation/datetime.h"
#include "foundation/file_handle.h"
#include "foundation/unistr.h"

namespace qr::engine {

// One of the backup's own changes to a file (as `file` describes it): for a file of more than
// one name, no other own change to any such file, nor a settled status of one, is under way
// while it lasts.
class own_change {
 public:
  explicit own_change(const file_handle::status& file);
  ~own_change();
  own_change(const own_change&) = delete;
  own_change& operator=(const own_change&) = delete;

  // Whether the change time went from `from` to `to` through the backup's own noted changes
  // alone (or did not move).
  bool only_own_since(const timespec& from, const timespec& to) const;
  // Whether the change is noted (the file has more than one name).
  bool noting() const { return shared_; }
  // Notes that the change found the change time `before` and left it `after`.
  void noted(const timespec& before, const timespec& after);

 private:
  const uint64_t device_;
  const uint64_t inode_;
  const bool shared_;  // a file of more than one name
};

// The status of the open file `file` now, for a file of more than one name taken between the
// backup's own changes to it.
file_handle::status settled_status(const file_handle& file);

// Whether a file's change time went from `from` (as `file` tells, its device and inode) to `to`
// through the backup's own changes alone.
bool only_own_changes(const file_handle::status& file, const timespec& from, const timespec& to);

// Puts the access time of the open file `file` back to `accessed` (not set: leaves it), through
// its descriptor, noting the change. `finished`: its status once read; `listed_attributes`:
// its attributes as the listing gave them (0: not known), which tell whether a cleared archive
// bit is to be kept. The file's status once done (`finished` when nothing was changed).
file_handle::status put_back_access_time(const file_handle& file,
                                         const file_handle::status& finished,
                                         const datetime& accessed, uint32_t listed_attributes);
// The same for the file at `path` (a Windows path), opened for the purpose.
file_handle::status put_back_access_time(const unistr& path, const datetime& accessed,
                                         uint32_t listed_attributes = 0);

// Forgets what was noted: a backup starts, and its files' change times are its own to note.
void forget_own_changes();

}  // namespace qr::engine
