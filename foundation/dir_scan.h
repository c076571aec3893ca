#pragma once
// Directory scans: file_finder lists the entries a path or wildcard pattern names, dir_scan
// hands them out one by one as file_info records.
//
// The listing is the file layer's (platform/fs/enumeration.h): "*" and "?" in the last step,
// matching that ignores case, "." and ".." included where the pattern matches them, sorted by
// name, and a snapshot, so the caller may delete entries while it walks. There are no 8.3
// names on this system, so short names stay empty.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/file_info.h"
#include "foundation/unistr.h"
#include "platform/fs/enumeration.h"

namespace qr {

class file_finder {
 public:
  // Starts a search on the expanded pattern: result_ok with the first hit, else result_failed
  // (every failure counts as "not found"). `spread` runs the entries' status reads (empty: one
  // after another); `options` as for fs::find_files.
  int first(const unistr& pattern, const fs::spread_fn& spread = {},
            const fs::listing_options& options = {});
  // The next hit: result_ok, or result_failed at the end.
  int next();
  void close();

  // The current hit; only valid after a successful first or next.
  const fs::find_entry& hit() const { return entries_[index_]; }
  // The folder of the pattern, without a trailing separator ("." for a bare name, "C:" for
  // "C:*.txt", empty for "\*", which means the current drive's root).
  const unistr& directory() const { return directory_; }
  const unistr& pattern() const { return pattern_; }
  bool is_open() const { return index_ < entries_.size(); }
  // The hits of the search, so a caller that keeps them all can make room once.
  size_t count() const { return entries_.size(); }

 private:
  unistr pattern_;
  unistr directory_;
  std::vector<fs::find_entry> entries_;
  size_t index_ = 0;
};

class dir_scan {
 public:
  dir_scan() = default;
  ~dir_scan() { close(); }
  dir_scan(const dir_scan&) = delete;
  dir_scan& operator=(const dir_scan&) = delete;

  // result_ok with the first hit in info(), else result_failed. `spread` and `options` as for
  // file_finder.
  int first(const unistr& path_or_pattern, const fs::spread_fn& spread = {},
            const fs::listing_options& options = {});
  // result_ok with the next hit in info(), or result_failed at the end.
  int next();
  void close() { finder_.close(); }

  file_info& info() { return info_; }
  const file_info& info() const { return info_; }
  // The current hit as the file layer gave it: its host name and its whole status.
  const fs::find_entry& entry() const { return finder_.hit(); }
  // The hits of the search, "." and ".." among them where the pattern matches them.
  size_t count() const { return finder_.count(); }

 private:
  void fill();

  file_info info_;
  file_finder finder_;
};

// 1 when a search on the path finds an entry (file or folder), else 0.
int file_exists(const unistr& path);

}  // namespace qr
