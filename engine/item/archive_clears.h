#pragma once
// The archive bits a backup owes: a backed-up file keeps its archive bit until the set that
// holds it has closed well, because a set lost after the item was written would otherwise
// leave the file looking backed up. The operation calls apply() after a good close and
// discard() after a failed or stopped one.
//
// A backup may store millions of files, so the noted files wait in an unnamed temporary file
// rather than in memory (in memory when no temporary file can be made or written). Notes lost
// with a temporary file that failed leave their files' archive bits set, which only means
// those files are stored again next time.
//
// A file the scan listed is cleared by its name below its folder, opened once for the notes
// of that folder that come together, so that its status and attributes are not reached by
// walking its whole path again for each of them; and the DOS information its listing read is
// written back as read while the file has not changed since, rather than read a second time.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/file_handle.h"
#include "foundation/file_info.h"
#include "foundation/unistr.h"
#include "platform/fs/dos_attrib_blob.h"

namespace qr::engine {

struct scanned_file;

class archive_clears {
 public:
  // Notes a file stored whole; `info` is what the backup recorded of it, `kept` its status
  // after the backup's last own change to it, `found` what the scan's listing found of it
  // (null: it is reached by its path).
  void add(const unistr& path, const file_info& info, const file_handle::status& kept,
           const scanned_file* found = nullptr);
  // Clears the archive bit of every noted file that is still as the backup left it: the
  // recorded size and write time, and no change since but the backup's own (a file changed
  // since keeps its bit), and empties the list. The number cleared.
  size_t apply();
  void discard();
  size_t size() const { return count_; }

 private:
  struct pending {
    unistr path;
    bigint size;
    file_time modified;
    file_handle::status kept;
    std::string host_name;  // its name in its host folder; empty: reached by its path
    fs::read_dos_record listed;  // its DOS information as its listing read it
  };
  struct folder_slot;
  struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  // Clears one noted file's bit when it is still as recorded, below its folder when `folder`
  // was opened; true when cleared.
  static bool clear(const pending& p, const folder_slot* folder);
  // Clears the notes' bits (on several threads when there are many); the number cleared.
  static size_t clear_all(const std::vector<pending>& notes);
  bool spill(const pending& p);
  class batches_ahead;
  // Calls `each` for every note in the temporary file, until it returns false.
  template <typename Each>
  void read_spilled(Each each);
  // Hands the spilled notes to `sink` in batches, until it returns false.
  template <typename Sink>
  void read_batches(Sink sink);

  std::unique_ptr<char[]> spill_buffer_;  // outlives the file it buffers
  std::unique_ptr<std::FILE, file_closer> spilled_;
  std::string note_;  // a note's bytes, as spilled
  bool spill_tried_ = false;
  std::vector<pending> pending_;
  size_t spilled_count_ = 0;
  size_t count_ = 0;
};

}  // namespace qr::engine
