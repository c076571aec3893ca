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
// One thread only (the scan's).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/item/scanned_file.h"
#include "foundation/file_info.h"

namespace qr::engine {

// A folder's entries as the scan takes them, and what the listing found of each beyond its
// record (`found`, by the same index; empty when the lister gives none).
struct folder_listing {
  std::vector<file_info> entries;
  std::vector<scanned_file> found;
  // The entry's scanned_file, or null.
  const scanned_file* found_at(size_t index) const {
    return index < found.size() ? &found[index] : nullptr;
  }
};

class listing_walk {
 public:
  using listing = std::shared_ptr<const folder_listing>;
  // A folder's listing ("." and ".." left out), or null when it cannot be listed.
  using lister = std::function<listing(const std::string& folder)>;
  // Whether the scan enters a folder entry found in a listing.
  using entry_test = std::function<bool(const std::string& path, const file_info& info)>;

  static constexpr size_t entries_ahead = 4096;

  listing_walk(lister list, entry_test enters);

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

  // The next file in the scan's order past those walked: false once the tree is walked, or
  // while the listings held ahead are at their bound (unless the walk is not yet ahead of
  // the scan). `info` (and `found`, when asked for: what the listing found of it, or null)
  // stays valid until the next call.
  bool next_file(std::string& path, const file_info*& info, const scanned_file** found = nullptr);

 private:
  struct frame {
    std::string base;  // the folder's path with a trailing separator
    listing entries;
    size_t file_at = 0;
    size_t folder_at = 0;
  };
  static std::string base_of(const std::string& folder);
  // Lists the next folder the scan enters, once this folder's files were walked: false when
  // there is none (or, `bounded`, none may be listed now).
  bool enter_next_folder(bool bounded);
  void restart(const std::string& folder, const listing& entries);

  lister list_;
  entry_test enters_;
  std::vector<frame> stack_;
  std::unordered_map<std::string, listing> ahead_;  // listed by the walk, not yet by the scan
  size_t ahead_entries_ = 0;
  uint64_t files_passed_ = 0;
  uint64_t files_reached_ = 0;
};

}  // namespace qr::engine
