#pragma once
// The catalogue explorer's model (CCatalogExplorer without its controls): what the restore
// tree and list show of a backup set, read from the set's file index in the catalogue, and
// the rows the explorer records in the selection database's restore table (table 1) and its
// lookup table as items are shown. The window side (window/catalog_explorer_window.h) puts the
// entries into the check-box tree and list and hands back the items' ids.
//
// Users' profiles are kept out of sight as hidden_profiles.h says.
//
// User-interface thread; the catalogue's browsing listings are the desktop's (qrcatalog.h).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "desktop/restore/hidden_profiles.h"

namespace qr::desktop {

// One entry of the catalogue's listings.
struct explorer_item {
  std::string name;
  std::string path;
  bool top_level = false;     // tree: a root of the set
  bool has_children = false;  // tree: the entry has subfolders
  bool folder = false;        // list: a folder
  bool not_selectable = false;
  int attributes = 0;
  int icon = -1;       // below 0: no icon of its own; below 6: the folder's; else a kind's
  int file_type = 0;   // the selection kind (4 the system state's components)
  uint64_t size = 0;   // list: bytes (files only)
  int64_t time = 0;    // list: seconds since 1970
};

// Values of a list row that tell folders from files, for the views' sorting.
inline constexpr uint32_t list_folder_value = 0x90;
inline constexpr uint32_t list_file_value = 0x80;

// One row of the file list as shown.
struct explorer_row {
  explorer_item item;
  std::string size_text;  // "<n>KB", empty for a system-state component of the set's top
  std::string type_text;
  std::string date_text;  // the local time as FormatTimeText shows it; empty for components
  uint32_t value = list_file_value;
  int state = 1;  // the check image
};

// How showing a set went. A set whose file index cannot be opened is "Unable to open file"
// (message 52); a listing of an opened index that fails, or anything else that goes wrong while
// the panes fill, is "Unknown error while opening file" (message 32).
enum class set_open_result { shown, unable_to_open, unknown_error };

// The size column: 0 for folders and empty files, else the whole kilobytes plus one.
std::string explorer_size_text(uint64_t bytes, bool folder);
// The date column of a time in seconds since 1970, in local time.
std::string explorer_date_text(int64_t seconds);

class catalog_explorer {
 public:
  explicit catalog_explorer(profile_visibility profiles = current_profile_visibility());

  // Empties the restore and lookup tables and opens the file index of set `set_number` in
  // `data_folder` (the catalogue's folder, ending with its separator), closing the one open
  // before. 0, or the catalogue's code.
  int open_set(uint32_t set_number, const std::string& data_folder);
  const std::string& key() const { return key_; }

  // The set's top level: its roots (top_level set) and the first root's subfolders.
  std::vector<explorer_item> top_level_folders() const;
  // The subfolders of `parent`; none inside hidden profiles.
  std::vector<explorer_item> subfolders(const std::string& parent) const;
  // The list rows of the set's first root, folders first, each with state 1 or 5.
  std::vector<explorer_row> top_level_rows() const;
  // The list rows of `folder`, whose tree item shows `folder_state`. `recorded_state` gives
  // the check image of the tree item the lookup table keeps for a path (0 when none).
  std::vector<explorer_row> folder_rows(
      const std::string& folder, int folder_state,
      const std::function<int(const std::string& path)>& recorded_state) const;

  // Records a top-level tree entry in the restore table with its tree item and check image,
  // and in the lookup table.
  void record_top_level(const explorer_item& item, uint32_t tree_item, int state) const;
  // Records a tree item's path in the lookup table.
  void record_tree_item(const std::string& path, uint32_t tree_item) const;
  // Records a shown folder in the restore table when it exists on this computer.
  void record_shown_folder(const std::string& path, uint32_t tree_item, int state) const;

  const profile_visibility& profiles() const { return profiles_; }

  // The catalogue's code of the first listing since the last call that failed, rather than
  // ending or finding nothing to list; 0 when none did. The failed listing gave what it had.
  int take_listing_failure() const;

 private:
  void note_listing_end(int rc) const;

  profile_visibility profiles_;
  std::string key_;
  mutable int listing_failure_ = 0;
};

}  // namespace qr::desktop
