#pragma once
// listing_walk: walks a tree's folder listings in the order the tree scan hands out their
// files (a folder's files, then each folder it enters, depth first), running ahead of the scan
// so that a backup's read-ahead can queue the files of the folders to come while the scan is
// still in this one. Without it the workers would run dry at the end of every folder: the
// scan waits for the folder's last bodies before it lists the next folder.
//
// The scan takes its listings from the walk (listing_of), so a folder is listed once, and the
// walk and the scan see the same snapshot of it and go the same way. The listings the walk took
// ahead are held until the scan takes them: at most `entries_ahead` entries' worth, and one
// folder more, so memory stays flat however big the tree is.
//
// The listing itself may be done on a thread of the walk's own (background_lister), ahead of
// the walk, for folders the walk already knows it will enter; which folders those are is
// still decided here, on the walk's thread.
//
// One thread only (the scan's).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/scan/background_lister.h"
#include "engine/scan/folder_listing.h"
#include "foundation/file_info.h"

namespace qr::engine {

class listing_walk {
 public:
  using listing = shared_folder_listing;
  // A folder's listing ("." and ".." left out), or null when it cannot be listed.
  using lister = std::function<listing(const std::string& folder)>;
  // Whether the scan enters a folder entry found in a listing.
  using entry_test = std::function<bool(const std::string& path, const file_info& info)>;

  // Where folders are listed: on the walk's thread when it comes to them, or on a thread of
  // its own ahead of it (`list` is then called there too).
  enum class listed_on { walks_thread, own_thread };

  static constexpr size_t entries_ahead = 4096;

  listing_walk(lister list, entry_test enters, listed_on where = listed_on::walks_thread);

  // A folder entry the scan may enter: a link is an item of its own, never a folder to enter.
  static bool is_folder(const file_info& info);

  // The scan's listing of `folder` (found as an entry of the folder the scan is in, or the
  // root of a scan): the one the walk took ahead, or taken now. A folder the walk did not come
  // to (a root) is walked on from.
  listing listing_of(const std::string& folder);

  // The scan reached its next file: entries that are not folders, in listing order.
  void file_reached() { ++files_reached_; }
  // Whether the walk is past the file the scan is at.
  bool ahead_of_scan() const { return files_passed_ >= files_reached_; }

  // The scan ends here (it stops, or has no more to scan): what is held ahead is dropped and
  // the lister's thread, if any, joined. A later listing_of starts afresh.
  void stop();

  // The next file in the scan's order past those walked: false once the tree is walked, or
  // while the listings held ahead are at their bound (unless the walk is not yet ahead of
  // the scan). `info` (and `found`, when asked for: what the listing found of it, or null)
  // stays valid until the next call.
  bool next_file(std::string& path, const file_info*& info, const scanned_file** found = nullptr);

 private:
  struct frame {
    std::string base;  // the folder's path with a trailing separator
    listing entries;
    std::vector<std::string> folders;  // the paths of the folders the scan enters, in order
    background_lister::place at;       // the folder's place in the walk's order
    size_t file_at = 0;
    size_t folder_at = 0;
  };
  static std::string base_of(const std::string& folder);
  // Walks into a folder's listing; the folders it enters are tested now (unless they were
  // when the lister finished it), and listed ahead when the walk has a lister thread.
  void push(const std::string& folder, listing entries, background_lister::place at);
  // The folders of a listing that the scan enters, in order.
  std::vector<std::string> entered_folders(const std::string& base, const folder_listing& entries);
  // Tests the folders of the listings the lister finished, so that it lists on into them.
  void examine_finished();
  listing list(const std::string& folder);
  // Lists the next folder the scan enters, once this folder's files were walked: false when
  // there is none (or, `bounded`, none may be listed now).
  bool enter_next_folder(bool bounded);
  void restart(const std::string& folder, const listing& entries);

  lister list_;
  entry_test enters_;
  std::unique_ptr<background_lister> ahead_lister_;  // null: listed on the walk's thread
  // The folders entered from listings the lister finished, by folder, until the walk is there.
  std::unordered_map<std::string, std::vector<std::string>> tested_;
  std::vector<frame> stack_;
  std::unordered_map<std::string, listing> ahead_;  // listed by the walk, not yet by the scan
  size_t ahead_entries_ = 0;
  uint64_t files_passed_ = 0;
  uint64_t files_reached_ = 0;
};

}  // namespace qr::engine
