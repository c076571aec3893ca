#pragma once
// background_lister: lists folders on a thread of its own ahead of the walk that asks for
// them, so that a folder's listing (its read, its entries' status and attribute reads) is
// mostly done when the walk comes to it and the scan's thread, which the whole backup waits
// on, does not do it.
//
// The walk says which folders it will ask for (expect), each at its place in the walk's
// depth-first order, and the thread lists them in that order. A listing the thread finished
// is handed back to the walk before the walk asks for it (finished), so that the walk says
// early which of its folders it will enter, and the thread goes on into them: a folder that
// holds only folders does not leave the walk to list its first folder itself. Each folder is
// listed once: by the thread, or by the caller when the thread had not yet started on it
// when it is asked for (waiting would cost more than listing it then). What the walk decides,
// which folders it enters, stays on its own thread: only folders it said it will ask for are
// listed here. The listings done and not yet taken are bounded (`entries_ahead` entries, and
// one folder more), so memory stays flat.
//
// The thread starts with the caller's rights (user, groups, capabilities), and is started
// again when the caller's changed. It is stopped and joined when the lister is forgotten or
// ends, having finished the one listing it may be in. One caller thread only.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/scan/folder_listing.h"
#include "foundation/thread_rights.h"

namespace qr::engine {

class background_lister {
 public:
  using lister = std::function<shared_folder_listing(const std::string& folder)>;
  // A folder's place in the walk's order: the indexes, among the folders the walk enters, of
  // the folders down to it. Places compare as the walk comes to them.
  using place = std::vector<uint32_t>;
  struct finished {
    std::string folder;
    place at;
    shared_folder_listing entries;
  };

  static constexpr size_t entries_ahead = 4096;

  // `list` is called on the lister's thread and on the caller's, never on both for a folder.
  explicit background_lister(lister list);
  ~background_lister();
  background_lister(const background_lister&) = delete;
  background_lister& operator=(const background_lister&) = delete;

  // Folders the caller will ask for, in this order, below the folder at `parent` (the walk's
  // root is at the empty place).
  void expect(const place& parent, const std::vector<std::string>& folders);
  // The folder's listing (null when it cannot be listed): the one listed ahead, waited for
  // while the thread lists it, else listed now.
  shared_folder_listing take(const std::string& folder);
  // The listings the thread finished since the last call and the caller has not taken.
  std::vector<finished> finished_since();
  // Drops every folder expected and every listing not taken, and stops the thread; the next
  // expect starts it again.
  void forget();

 private:
  void serve();
  void start();
  void stop();

  const lister list_;
  std::mutex mutex_;
  std::condition_variable wanted_;  // a folder is expected, room was made, or the thread stops
  std::condition_variable listed_;  // the thread finished a listing
  // Guarded by mutex_.
  std::map<place, std::string> queued_;  // expected and not started on, in the walk's order
  std::unordered_map<std::string, place> places_;  // the places of those queued
  std::unordered_map<std::string, finished> done_;  // listed and not taken
  size_t done_weight_ = 0;
  std::vector<std::string> finished_;    // done since finished_since
  std::optional<std::string> listing_;  // the folder the thread lists now
  bool stopping_ = false;
  // The caller's alone.
  std::optional<thread_rights> rights_;  // the caller's when the thread was started
  std::thread thread_;
};

}  // namespace qr::engine
