/*
 * Reads one backup set's file index and turns its entries into tree items and list rows. open_set
 * must come first, since it opens the index and sets the key that the listings pass on. A listing
 * drains the catalogue's entries through walk_tree or walk_list, notes the code it ended with,
 * leaves out hidden profiles and, for the list, builds rows with folders in front. A failure does
 * not stop a listing from returning what it read; the code waits in listing_failure_ until
 * take_listing_failure collects it. The record functions write shown items to the selection
 * tables.
 */
#include "desktop/restore/catalog_explorer.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "catalog/qrcatalog.h"
#include "desktop/app/private_file.h"
#include "desktop/app/size_text.h"
#include "desktop/app/time_text.h"
#include "desktop/backup/file_types.h"
#include "desktop/backup/selection_globals.h"
#include "foundation/job_key.h"
#include "selection/qrselection.h"

namespace qr::desktop {
namespace {

constexpr int restore_table = 1;
constexpr int unchecked = 1;
constexpr int not_selectable = 5;
constexpr int system_state_component = 4;
// How the catalogue's listings end: "none" at their end, "failed" with nothing to list.
constexpr int code_none = 0;
constexpr int code_nothing_to_list = -1;

// Stops at the first character that is not a digit, so "120 KB" gives 120 and empty text gives 0.
uint64_t decimal_u64(const std::string& text) {
  uint64_t value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') break;
    value = value * 10 + uint64_t(ch - '0');
  }
  return value;
}

int64_t decimal_i64(const std::string& text) {
  return text.starts_with('-') ? -int64_t(decimal_u64(text.substr(1))) : int64_t(decimal_u64(text));
}

// Walks one of the catalogue's tree listings to its end; `end` takes the code it ended with.
template <typename Next>
std::vector<explorer_item> walk_tree(Next next, int& end) {
  std::vector<explorer_item> items;
  explorer_item e;
  int top = 0, children = 0, non_select = 0;
  // A result of 1 means an entry was delivered; any other code ends the walk and stays in end for
  // the caller. The same e is filled again each round, so push_back stores a copy.
  while ((end = next(e, top, children, non_select)) == 1) {
    e.top_level = top != 0;
    e.has_children = children != 0;
    e.not_selectable = non_select != 0;
    e.folder = true;
    items.push_back(e);
  }
  return items;
}

template <typename Next>
std::vector<explorer_item> walk_list(Next next, int& end) {
  std::vector<explorer_item> items;
  explorer_item e;
  int folder = 0, non_select = 0;
  std::string size, time;
  while ((end = next(e, folder, size, time, non_select)) == 1) {
    e.folder = folder != 0;
    e.not_selectable = non_select != 0;
    // A folder's size text is ignored, whatever the catalogue delivers for it.
    e.size = e.folder ? 0 : decimal_u64(size);
    e.time = decimal_i64(time);
    items.push_back(e);
  }
  return items;
}

// Folders first, each group in the catalogue's order.
std::vector<explorer_row> folders_first(std::vector<explorer_row> rows) {
  std::stable_partition(rows.begin(), rows.end(),
                        [](const explorer_row& r) { return r.item.folder; });
  return rows;
}

// Only ever sets the flag; open_set is where it is cleared, so one match holds for the rest of the
// set.
void note_directory(const explorer_item& e) {
  if (::strcasecmp(e.path.c_str(), "Active Directory") == 0)
    selection_state().set_has_directory = true;
}

// The row of an entry; `top` rows of components show their name alone.
explorer_row row_of(const explorer_item& e, bool top) {
  explorer_row r;
  r.item = e;
  r.value = e.folder ? list_folder_value : list_file_value;
  r.state = e.not_selectable ? not_selectable : unchecked;
  const bool component = e.file_type == system_state_component;
  if (component) note_directory(e);
  // Leaves the type, size and date texts empty for a component at the set's top.
  if (component && top) return r;
  r.type_text = e.not_selectable ? e.name : file_type_name(e.name, e.folder);
  r.size_text = component ? "1KB" : explorer_size_text(e.size, e.folder);
  if (!component) r.date_text = explorer_date_text(e.time);
  return r;
}

}  // namespace

std::string explorer_size_text(uint64_t bytes, bool folder) {
  return list_size_text(folder ? 0 : bytes);
}

std::string explorer_date_text(int64_t seconds) {
  return FormatTimeText(static_cast<std::time_t>(seconds));
}

catalog_explorer::catalog_explorer(profile_visibility profiles) : profiles_(std::move(profiles)) {}

// Also drops a failure left from the set before, so it is not reported against this one. key_
// changes even when opening fails.
int catalog_explorer::open_set(uint32_t set_number, const std::string& data_folder) {
  listing_failure_ = 0;
  selection::ClearTable(restore_table);
  selection::ClearTempTable(restore_table);
  // Whether the set holds Active Directory is learnt again as its entries are listed.
  selection_state().set_has_directory = false;
  key_ = job_key_of(set_number);
  CloseVersionTables();
  return OpenVersionTables(data_folder.c_str(), key_.c_str());
}

// Keeps the first real failure: after 0, -1, -7 and -9, the value held is -7. The member is
// mutable so that the const listings can record it.
void catalog_explorer::note_listing_end(int rc) const {
  // A listing ends with "none"; "failed" is a set or folder with nothing recorded to list.
  if (rc != code_none && rc != code_nothing_to_list && listing_failure_ == 0) listing_failure_ = rc;
}

// Reading also resets, so a second call returns 0 unless another listing has failed in between.
int catalog_explorer::take_listing_failure() const {
  const int failure = listing_failure_;
  listing_failure_ = 0;
  return failure;
}

std::vector<explorer_item> catalog_explorer::top_level_folders() const {
  int end = 0;
  std::vector<explorer_item> items = walk_tree(
      [&](explorer_item& e, int& top, int& children, int& non_select) {
        return DisplayIndexLHTreeInit(key_.c_str(), e.name, e.path, top, children, non_select,
                                      e.attributes, e.icon, e.file_type);
      },
      end);
  note_listing_end(end);
  // Hidden entries are removed after the end code is noted, so hiding them cannot mask a failed
  // listing.
  std::erase_if(items, [&](const explorer_item& e) { return profiles_.hides(e.path); });
  return items;
}

std::vector<explorer_item> catalog_explorer::subfolders(const std::string& parent) const {
  int end = 0;
  std::vector<explorer_item> items = walk_tree(
      [&](explorer_item& e, int& top, int& children, int& non_select) {
        // This listing call reports no top-level flag, so its entries are marked as lying below
        // the top.
        top = 0;
        return DisplayIndexLHTree(key_.c_str(), parent.c_str(), e.name, e.path, children,
                                  non_select, e.attributes, e.icon, e.file_type);
      },
      end);
  note_listing_end(end);
  // The listing is read to its end all the same, so the next one starts afresh.
  if (profiles_.hides(parent)) return {};
  return items;
}

std::vector<explorer_row> catalog_explorer::top_level_rows() const {
  int end = 0;
  std::vector<explorer_item> items = walk_list(
      [&](explorer_item& e, int& folder, std::string& size, std::string& time, int& non_select) {
        return DisplayIndexRHTreeInit(key_.c_str(), e.name, e.path, folder, size, time,
                                      e.attributes, non_select, e.icon, e.file_type);
      },
      end);
  note_listing_end(end);
  std::vector<explorer_row> rows;
  for (const explorer_item& e : items)
    if (!profiles_.hides(e.path)) rows.push_back(row_of(e, true));
  return folders_first(std::move(rows));
}

std::vector<explorer_row> catalog_explorer::folder_rows(
    const std::string& folder, int folder_state,
    const std::function<int(const std::string& path)>& recorded_state) const {
  int end = 0;
  std::vector<explorer_item> items = walk_list(
      [&](explorer_item& e, int& is_folder, std::string& size, std::string& time,
          int& non_select) {
        return DisplayIndexRHTree(key_.c_str(), folder.c_str(), e.name, e.path, is_folder, size,
                                  time, e.attributes, non_select, e.icon, e.file_type);
      },
      end);
  note_listing_end(end);
  // Tested after the walk, as in subfolders, so that the listing has been read to its end.
  if (profiles_.hides(folder)) return {};
  std::vector<explorer_row> rows;
  for (const explorer_item& e : items) {
    explorer_row r = row_of(e, false);
    if (r.state != not_selectable) {
      // A folder in state 1 or 2 passes that state to its selectable rows. For other states each
      // row goes by its own record: with folder_state 3, a recorded 2 shows as 2, while a recorded
      // 0 or an empty recorded_state shows as unchecked. Rows that are not selectable keep state
      // 5.
      if (folder_state == 1 || folder_state == 2) {
        r.state = folder_state;
      } else {
        const int recorded = recorded_state ? recorded_state(e.path) : 0;
        r.state = recorded > 0 ? recorded : unchecked;
      }
    }
    rows.push_back(std::move(r));
  }
  return folders_first(std::move(rows));
}

// Writes to both tables: the restore table gets the state and kind, the lookup table just ties the
// path to its tree item.
void catalog_explorer::record_top_level(const explorer_item& item, uint32_t tree_item,
                                        int state) const {
  int row_state = state;
  selection::AddFilesRecord(item.path.c_str(), 1, 1, tree_item, -1, row_state, 0, 0,
                            item.not_selectable ? 1 : 0, restore_table, item.file_type, 0, 0);
  record_tree_item(item.path, tree_item);
}

void catalog_explorer::record_tree_item(const std::string& path, uint32_t tree_item) const {
  selection::AddTempRecord(path.c_str(), tree_item, restore_table);
}

void catalog_explorer::record_shown_folder(const std::string& path, uint32_t tree_item,
                                           int state) const {
  const std::string host = host_path_of(path);
  struct stat st {};
  // Nothing is recorded when the path has no counterpart on this computer or stat fails on it. The
  // result of stat also decides the folder flag below.
  if (host.empty() || ::stat(host.c_str(), &st) != 0) return;
  int row_state = state;
  // With no explorer_item at hand, the not-selectable flag is derived from the state, and the kind
  // is recorded as 0.
  selection::AddFilesRecord(path.c_str(), S_ISDIR(st.st_mode) ? 1 : 0, 1, tree_item, -1,
                            row_state, 0, 0, state == not_selectable ? 1 : 0, restore_table, 0, 0,
                            0);
}

}  // namespace qr::desktop
