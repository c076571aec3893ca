#pragma once
// The memory the decoded index pages of the whole process may take: one budget shared by every
// open index file, so that a job that keeps many tables open (and a long job whose indexes
// grow past any one file's share) stays within the same bound however many files it records.
//
// Each cache (platform/xbase/cdx_pages.h) reports its size here in steps and keeps what its
// allowance says: a fair share of the budget, or more while the other caches leave the room
// unused. A cache that takes more than its share gives it back at its next trim once others
// need it, so the total may pass the budget by about one share for a while, never more.
// Safe to use from any thread.

#include <cstddef>
#include <cstdint>

namespace qr::xbase {

class cdx_cache_budget {
 public:
  static constexpr size_t default_bytes = 96u << 20;

  // Sets the budget for all caches together (for the next trims; nothing is dropped at once).
  static void set(size_t bytes);
  static size_t get();
  // The bytes every cache reports now.
  static size_t total();

  // A cache's size changed from `before` to `after` bytes (a cache holding nothing is not
  // counted among those sharing the budget).
  static void report(size_t before, size_t after);
  // The bytes a cache that holds `own` bytes may keep.
  static size_t allowance(size_t own);
};

}  // namespace qr::xbase
