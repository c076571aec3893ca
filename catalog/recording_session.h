#pragma once
// The engine's writing of one job's file index (BKPFILES.DBF and FileVersions.dbf) as a run
// of appends under one hold of both tables' whole-table locks. A backup reports every item
// it writes, one call each; taking and releasing the locks for every row would write the
// tables' index pages out twice per item, so the locks are taken at the first item and kept
// while items come, and released when the job's tables are closed, when any other operation
// uses them, after a number of rows (so that other writers get their turn in a long job), and
// after a failure. A hold also ends once it is half a second old, and when no item came for a
// tenth of a second (the engine waits at a prompt, or between sets): hold_watch.h ends it then,
// so that other processes never wait long for the tables. Rows are written to the table files
// as they come; other processes see them through the index once the locks are released.
//
// Identifiers: the next FILE_ID is one above the highest the table holds, deleted rows
// included, read once per hold from the tag BF_DES. The marker MAX_FILEID = 1, which names the
// row with the highest identifier, is moved to the last row appended when the hold ends, so
// that it is right whenever the locks are free; while the locks are held only this handle
// writes, and it keeps the identifiers itself.
//
// The session also remembers the folders it recorded or looked up during a hold, so that the
// files of a folder find their parent without reading the tables; the memory is dropped with
// the hold, since others may change the tables while the locks are free.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_table.h"
#include "platform/xbase/codes.h"

namespace qr::catalog {

class recording_session {
 public:
  using clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds default_longest_hold{500};
  static constexpr std::chrono::milliseconds default_idle_release{100};
  // The half second is what gives other writers their turn; the row count only bounds what a
  // hold remembers (its folders) on a machine fast enough to record more in that time. Each
  // hold's end writes every index page it changed, so the longer the hold the fewer times a
  // large index's pages are written: at 2M files a cap of 10,000 rows recorded 68-88k files/s,
  // one the half second reaches first about 100k.
  //
  // The pages a hold changes in the tags whose keys come in no order (names, hashes) are
  // nearly all of their leaves once the hold's rows outnumber them, so a cap that stays put
  // while the table grows writes more pages for each row the larger the table: a hold may
  // write as many rows as half the table held when it began (row_allowance()), never fewer
  // than rows_per_hold, which then bounds the folders it remembers, and never more than twice
  // that. The memory a hold keeps until it ends (the pages it changed beyond what the cache
  // writes early, and what the writer thread frees before its release hands it back) grows
  // with its rows: with no upper bound, a 2M-file job whose holds ended by rows alone peaked
  // 35 MB higher (287 MB), with twice the rows per hold 10 MB.
  static constexpr uint32_t default_rows_per_hold = 100000;
  void set_rows_per_hold(uint32_t rows) { rows_per_hold_ = rows; }
  // The rows a hold that begins on a table whose highest identifier is `last_id` may write.
  static uint32_t row_allowance(uint32_t rows_per_hold, uint32_t last_id) {
    return uint32_t(std::clamp<uint64_t>(last_id / 2, rows_per_hold, 2 * uint64_t(rows_per_hold)));
  }
  void set_release_times(clock::duration longest_hold, clock::duration idle_release) {
    longest_hold_ = longest_hold;
    idle_release_ = idle_release;
  }

  // Takes both locks and reads the identifiers, unless held already. code::success,
  // code::files_lock_failed, code::versions_lock_failed or code::query_not_made.
  int begin(catalog_table& files, catalog_table& versions);
  // Moves the identifier marker, releases both locks and forgets what the hold remembered.
  // code::success, or the first failure (code::files_unlock_failed, versions_unlock_failed).
  int end(catalog_table& files, catalog_table& versions);
  // The same, with FileVersions.dbf's lock released by `release_versions` at the start (it may
  // hand the release to another thread) and its engine result given by `versions_released`
  // once BKPFILES.DBF is done.
  template <typename Release, typename Released>
  int end(catalog_table& files, Release release_versions, Released versions_released) {
    if (!held_) return code::success;
    release_versions();
    int rc = end_files(files);
    if (versions_released() != xbase::code::success && rc == code::success)
      rc = code::versions_unlock_failed;
    drop();
    return rc;
  }
  // Forgets the hold without touching the tables (they were closed under it).
  void drop();
  bool held() const { return held_; }

  // The identifier for the next row pair.
  uint32_t next_id() const { return last_id_ + 1; }
  // A row pair was appended: `recno` is the BKPFILES.DBF row that holds identifier `id`.
  void appended(uint32_t recno, uint32_t id);
  // True once the hold has written its share of rows, or was old enough to end when the last
  // row pair was appended (asked right after each append, so the time need not be read again).
  bool full() const {
    return rows_ >= row_allowance_ || folders_.size() >= rows_per_hold_ ||
           last_item_ - began_ >= longest_hold_;
  }
  // True when the hold should end because it is old or no item came for a while.
  bool due(clock::time_point now) const {
    return held_ && (now - began_ >= longest_hold_ || now - last_item_ >= idle_release_);
  }

  // Folders by exact path, with the hash of that path (path_text.h), from which the hash of
  // each item in them goes on.
  struct known_folder {
    uint32_t id = 0;
    uint32_t path_hash = 0;
  };
  std::optional<known_folder> folder(std::string_view path) const;
  void remember_folder(std::string_view path, known_folder folder);
  // The system-state root (first FileVersions.dbf root of family 4), once known.
  std::optional<uint32_t> system_state_root() const { return system_state_root_; }
  void remember_system_state_root(uint32_t id);

 private:
  int read_identifiers(catalog_table& files);
  int move_marker(catalog_table& files);
  // Moves the marker and releases BKPFILES.DBF's lock: code::success or files_unlock_failed.
  int end_files(catalog_table& files);

  uint32_t rows_per_hold_ = default_rows_per_hold;
  uint32_t row_allowance_ = default_rows_per_hold;  // of this hold, set as it begins
  clock::duration longest_hold_ = default_longest_hold;
  clock::duration idle_release_ = default_idle_release;
  bool held_ = false;
  uint32_t last_id_ = 0;
  uint32_t rows_ = 0;
  clock::time_point began_{}, last_item_{};
  uint32_t last_recno_ = 0;            // of the last row appended in this hold; 0 for none
  std::vector<uint32_t> old_markers_;  // live rows that carried the marker when the hold began
  // Looked up by string_view without making a string.
  struct text_hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, known_folder, text_hash, std::equal_to<>> folders_;
  std::optional<uint32_t> system_state_root_;
};

}  // namespace qr::catalog
