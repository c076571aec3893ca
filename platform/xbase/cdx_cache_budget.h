#pragma once
// The memory the decoded index pages of the whole process may take: one budget shared by every
// open index file, so that a job that keeps many tables open (and a long job whose indexes
// grow past any one file's share) stays within the same bound however many files it records.
//
// Each cache (platform/xbase/cdx_pages.h) reports its size here in steps and keeps what its
// allowance says: its share of the budget, or more while the other caches leave the room
// unused. A cache that takes more than its share gives it back at its next trim once others
// need it, so the total may pass the budget for a while, by no more than what the others
// hold beyond their shares until their next trims.
//
// Shares follow need: each cache also reports how many pages it read again after it let them
// go, lately. A table whose index takes inserts all over it (names, hashes) keeps coming back
// to the pages it let go, while one whose keys arrive in order never does; an even split
// would hold the second's pages left behind while the first reads its own from the file
// again and again. Every cache keeps a floor of an eighth of the budget, or an even share
// when more caches than that hold pages.
// Safe to use from any thread.

#include <cstddef>
#include <cstdint>

namespace qr::xbase {

class cdx_cache_budget {
 public:
  // Room for the pages a job of two million files keeps coming back to, those of its indexes
  // over names and hashes (about 1.1 KB a page decoded): with half of this, such a job read
  // them again and again and recorded 84-99k files a second, against 144-168k. Pages left
  // behind get less (finished_room), so that smaller jobs take no more than they did under
  // half. The machine's setting changes it (catalog/index_cache_setting.h).
  static constexpr size_t default_bytes = 192u << 20;
  // Every cache may keep this part of the budget, whatever its need (while no more than this
  // many caches hold pages).
  static constexpr size_t floor_parts = 8;

  // Sets the budget for all caches together (for the next trims; nothing is dropped at once).
  static void set(size_t bytes);
  static size_t get();
  // The bytes every cache reports now.
  static size_t total();

  // A cache's size changed from `before` to `after` bytes (a cache holding nothing is not
  // counted among those sharing the budget).
  static void report(size_t before, size_t after);
  // A cache's need (pages read again lately) changed from `before` to `after`.
  static void report_need(size_t before, size_t after);
  // The bytes a cache that holds `own` bytes, with a need of `own_need`, may keep.
  static size_t allowance(size_t own, size_t own_need = 0);

  // Pages a tree will not come back to (cdx_pages::set_finished) go once the caches together
  // hold more than this: three quarters of the budget, but no more than finished_room. A
  // large budget is room for the pages a job keeps coming back to (an index over the names or
  // hashes of millions of files), not for those it left behind, so that a job that never
  // comes back to its pages takes no more memory than under a small budget.
  static constexpr size_t finished_room = 72u << 20;
  static size_t finished_limit();
};

}  // namespace qr::xbase
