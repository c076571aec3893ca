#pragma once
// The archive bits a backup owes: a backed-up file keeps its archive bit until the set that
// holds it has closed well, because a set lost after the item was written would otherwise
// leave the file looking backed up. The operation calls apply() after a good close and
// discard() after a failed or stopped one.

#include <cstddef>
#include <vector>

#include "foundation/file_info.h"
#include "foundation/unistr.h"

namespace qr::engine {

class archive_clears {
 public:
  // Notes a file stored whole; `info` is what the backup recorded of it.
  void add(const unistr& path, const file_info& info);
  // Clears the archive bit of every noted file that still has the recorded size and write
  // time (a file changed since keeps its bit), and empties the list. The number cleared.
  size_t apply();
  void discard() { pending_.clear(); }
  size_t size() const { return pending_.size(); }

 private:
  struct pending {
    unistr path;
    bigint size;
    file_time modified;
  };
  std::vector<pending> pending_;
};

}  // namespace qr::engine
