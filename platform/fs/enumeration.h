#pragma once
// Listing a folder by pattern, as Windows's find-first/find-next did: the last
// step of the pattern may hold wildcards (wildcard.h). The result is a snapshot sorted by
// name ignoring case (names equal but for case keep a fixed order, so distinct files never
// merge), with "." and ".." first when the pattern matches them; a drive's root lists neither,
// as on Windows. Because it is a snapshot, a caller may delete entries while
// it walks the list. Entries that vanish while the list is built are left out.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/file_status.h"
#include "platform/fs/fs_codes.h"

namespace qr::fs {

struct find_entry {
  std::u16string name;    // the entry's Windows name, not its path
  std::string host_name;  // its name in the host folder (a listing's; empty for a single name)
  file_status status;
};

// A folder a listing was read through, open and closed with its last holder, so that what
// follows reaches the entries by their names in it (entry_xattr.h, openat) rather than by
// their whole paths again. It was opened within its drive (drive_open.h).
class listed_folder {
 public:
  listed_folder(int fd, std::string host_path);
  ~listed_folder();
  listed_folder(const listed_folder&) = delete;
  listed_folder& operator=(const listed_folder&) = delete;
  int fd() const { return fd_; }
  const std::string& host_path() const { return host_path_; }
  // The folders held open so in this process now: a caller that keeps many bounds them, as a
  // process may hold only so many descriptors.
  static size_t held();

 private:
  const int fd_;
  const std::string host_path_;
};
using shared_listed_folder = std::shared_ptr<const listed_folder>;

struct listing_options {
  // False: the entries' stored attributes are not read, only what the file itself gives
  // (folder, link, device, read-only, sparse), for those who only count entries and sizes.
  bool stored_attributes = true;
  // When given, receives the folder the listing was read through (null when none was kept:
  // a single name, or a failure).
  shared_listed_folder* kept = nullptr;
};

// Results: ok with at least one entry; file_not_found when nothing matches; path_not_found
// when the folder does not exist; what path mapping reports.
result find_files(std::u16string_view pattern, std::vector<find_entry>& entries);

// Runs `each(i)` for every i below `count`, on any threads, and returns once all have run.
using spread_fn = std::function<void(size_t count, const std::function<void(size_t)>& each)>;
// The same listing with the entries' status reads run through `spread` (empty: one after
// another): each read may wait on the disk, so a big folder's are best read side by side.
result find_files(std::u16string_view pattern, std::vector<find_entry>& entries,
                  const spread_fn& spread);
result find_files(std::u16string_view pattern, std::vector<find_entry>& entries,
                  const spread_fn& spread, const listing_options& options);

}  // namespace qr::fs
