#pragma once
// The restore view's list of backup sets, as rows: the root "Media View", one group per media
// kind ("Disk Backups", "CD/DVD Backups", "Tape Backups") and "Imported Backups", a row per
// medium under its kind's group, and a row per set ("Backup Job") under its medium, or
// directly under "Imported Backups" for an imported set.
//
// Every medium and group row keeps the exact 64-bit totals of the sets below it; the totals
// columns are written from them, never read back from their (rounded) size texts, so removals
// leave the totals exact.
//
// Rows are numbered from 0 in slots that a removed row frees for the next new one, and clear()
// starts the numbering afresh: the list holds no more slots than it held rows at its largest,
// however often it is rebuilt (the restore view rebuilds it after every job end). An id names
// a row only until the next change of the list; what must survive a rebuild (a window's
// expanded and selected rows) goes by the row's key (row_key), which names the same row again
// in the rebuilt list.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "catalog/catalog_records.h"
#include "desktop/controls/item_icons.h"

namespace qr::desktop {

enum class set_row_kind { root, group, medium, job };

// The groups, in the order they stand under the root.
enum set_group { disk_group = 0, cd_dvd_group = 1, tape_group = 2, imported_group = 3 };
inline constexpr int set_group_count = 4;

// The columns of the list.
enum set_column {
  column_media = 0,
  column_type,
  column_created,
  column_files,
  column_bytes,
  column_location,
  set_column_count
};

// The images of the list's image strip.
enum set_image {
  image_root = 0,
  image_disk_group,
  image_cd_dvd_group,
  image_tape_group,
  image_job,
  image_cd_dvd_medium,
  image_disk_medium,
  image_tape_medium,
  image_imported_group
};
// What each image index shows, in index order.
std::vector<item_icon> set_images();

// The "Type" text of a set row, and the header and group texts.
inline constexpr char backup_job_text[] = "Backup Job";
inline constexpr char media_view_text[] = "Media View";
const char* set_column_title(int column);
// Pixels; the totals columns are wide enough for their titles.
inline constexpr int set_column_widths[set_column_count] = {300, 100, 175, 90, 90, 120};

struct set_row {
  int id = 0;
  int parent = -1;  // -1 for the root
  set_row_kind kind = set_row_kind::root;
  int group = -1;  // the set_group of a group, medium or set row
  int image = image_root;
  bool bold = false;
  std::string texts[set_column_count];
  // A medium's VOL_ID; a set's job key as a number (its REC_ID is "%08x" of it).
  uint32_t value = 0;
  uint64_t files = 0;  // exact totals of the sets at and below the row
  uint64_t bytes = 0;
  std::string medium_path;  // a medium's FILE_PTH
  int medium_type = -1;     // a medium's TYPE
  std::vector<int> children;
};

// The group a medium TYPE belongs to: 0, 1 and 5 disk; 2 and 3 tape; 4, 6 and 7 CD/DVD.
int group_of_media_type(int type);
// The "Location (Device)" text of a medium.
std::string medium_location(const Media& volume);
// The date column's text of a time: the user's short date, a blank and the time.
std::string set_date_text(std::time_t when);

class backup_set_list {
 public:
  backup_set_list();

  // The root and every group again (the groups empty and not present), nothing else; the
  // rows before are forgotten and their slots given back.
  void clear();
  // Places one set of the catalogue's media walk with the medium that holds it: under
  // "Imported Backups" when imported, else under the row of its medium (made, with its group,
  // when missing). A set listed already (its key on the same parent) is not added again. The
  // watermark takes its BKP_DATE when newer.
  void add_set(const Backup& set, const Media& volume);
  // Removes the groups that hold no row (after a fill).
  void drop_empty_groups();

  // Removes the set of `key` (eight hexadecimal digits, any case) wherever it stands, takes
  // its totals off its medium and group, and drops a medium or group left empty. False when
  // no row has that key.
  bool remove_set(const std::string& key);
  // Removes the medium row of `path` (ignoring case) in the group of `type` with its sets.
  bool remove_medium(const std::string& path, int type);
  // Removes a whole group with its rows.
  void remove_group(int group);

  const set_row* row(int id) const;
  const set_row& root() const { return rows_.at(size_t(root_)); }
  // The group row of `group`; null when it is not present.
  const set_row* group_row(int group) const;
  // The set row of `key`; null when none.
  const set_row* find_set(const std::string& key) const;
  // The ids of every row in display order (a row before its children).
  std::vector<int> ids_in_order() const;
  // The keys ("%08x") of the set rows among `ids`; other rows (groups, media) are left out.
  std::vector<std::string> set_keys(const std::vector<int>& ids) const;
  // Whether any set is listed.
  bool has_sets() const;

  // A name of the row `id` that the same row has again after a rebuild from the same catalogue:
  // its kind, group and medium path or job key. "" for no row.
  std::string row_key(int id) const;
  // The row named `key` now, or -1.
  int find_row(const std::string& key) const;

  // The slots the list keeps, live rows and free ones: never more than the most rows it held.
  size_t stored_rows() const { return rows_.size(); }

  // The newest BKP_DATE placed (14 digits), or "" before any.
  const std::string& watermark() const { return watermark_; }

 private:
  set_row& make_row(int parent, set_row_kind kind, int group);
  int ensure_group(int group);
  int find_medium(int group, const std::string& path) const;
  void add_totals(int id, int64_t files, int64_t bytes);
  void write_totals(set_row& r);
  void detach(int id);
  void drop_if_empty(int id);
  void order_from(int id, std::vector<int>& out) const;
  set_row& at(int id) { return rows_.at(size_t(id)); }

  std::vector<set_row> rows_;  // by id; a removed row's slot waits in free_ for the next row
  std::vector<bool> removed_;
  std::vector<int> free_;
  int root_ = -1;
  int groups_[set_group_count] = {-1, -1, -1, -1};
  std::string watermark_;
};

}  // namespace qr::desktop
