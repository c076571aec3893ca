/*
 * Keeps the restore view's tree in one vector, with rows linked by index to their parent and
 * children. add_set turns a catalogue record into rows: it finds or makes the group and medium,
 * appends the set and adds its counts to the rows above. Removing a set or medium runs this
 * backwards: the counts come off first, then slots are blanked and parents left empty are dropped.
 * Lookups by key walk down from the root, so freed slots are not met. make_row can grow the
 * vector, so ids, not row references, must be carried across a call to it.
 */
#include "desktop/restore/backup_set_list.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <string>

#include "catalog/import_rows.h"
#include "desktop/app/size_text.h"
#include "desktop/app/time_text.h"
#include "foundation/job_key.h"

namespace qr::desktop {
namespace {

// strnlen stops at N, so an array filled to its last byte without a terminator is not read past
// its end.
template <size_t N>
std::string field(const char (&text)[N]) {
  return std::string(text, strnlen(text, N));
}

// Lengths are compared first because strncasecmp looks at a.size() characters alone; otherwise
// "D:\Sets" would equal "D:\Sets2".
bool same_text(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// A job key is eight hexadecimal digits; anything else names no row.
bool parse_key(const std::string& key, uint32_t& value) {
  // Shorter keys pass as well: "2a" and "0000002a" both give 42. The length limit keeps the value
  // within 32 bits, and the digit test keeps stoul from throwing or accepting a sign.
  if (key.empty() || key.size() > 8 ||
      key.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  value = uint32_t(std::stoul(key, nullptr, 16));
  return true;
}

constexpr const char* group_texts[set_group_count] = {"Disk Backups", "CD/DVD Backups",
                                                      "Tape Backups", "Imported Backups"};
constexpr int group_images[set_group_count] = {image_disk_group, image_cd_dvd_group,
                                               image_tape_group, image_imported_group};
// Indexed by group. The last entry here and in medium_type_texts just fills the imported group's
// place, since add_set makes no medium row there.
constexpr int medium_images[set_group_count] = {image_disk_medium, image_cd_dvd_medium,
                                                image_tape_medium, image_job};
constexpr const char* medium_type_texts[set_group_count] = {"Backup Folder", "CD/DVD", "Tape", ""};

// When the set was written: its row's stamp "YYYYMMDDhhmmss" (local time), or, where that is
// no such stamp, the moment its job key stands for. A timed schedule's sets carry the
// schedule's key, made when the schedule was saved, whichever run wrote them.
std::time_t set_written(const Backup& set, uint32_t key) {
  const std::string stamp = field(set.BKP_DATE);
  const auto number = [&stamp](size_t at, size_t digits) {
    return std::stoi(stamp.substr(at, digits));
  };
  // number() relies on this test: with fourteen digits present, substr stays in range and stoi
  // cannot throw.
  if (stamp.size() != 14 || stamp.find_first_not_of("0123456789") != std::string::npos)
    return std::time_t(key);
  std::tm when{};
  // tm counts years from 1900 and months from 0: "20240315083000" gives tm_year 124, tm_mon 2,
  // tm_mday 15, tm_hour 8 and tm_min 30.
  when.tm_year = number(0, 4) - 1900;
  when.tm_mon = number(4, 2) - 1;
  when.tm_mday = number(6, 2);
  when.tm_hour = number(8, 2);
  when.tm_min = number(10, 2);
  when.tm_sec = number(12, 2);
  // A negative value makes mktime work out for itself whether daylight saving time applied at that
  // local time.
  when.tm_isdst = -1;
  // mktime carries out-of-range fields over instead of refusing them, so month 13 would quietly
  // become January of the next year. Second 60 is let through because tm allows for a leap second.
  if (when.tm_mon < 0 || when.tm_mon > 11 || when.tm_mday < 1 || when.tm_mday > 31 ||
      when.tm_hour > 23 || when.tm_min > 59 || when.tm_sec > 60)
    return std::time_t(key);
  const std::time_t written = std::mktime(&when);
  return written == std::time_t(-1) ? std::time_t(key) : written;
}

}  // namespace

// The order must match set_image, since rows store an index into this list; a new image needs the
// same position in both.
std::vector<item_icon> set_images() {
  return {item_icon::hard_drive, item_icon::folder,      item_icon::cd_dvd,
          item_icon::tape,       item_icon::file,        item_icon::cd_dvd,
          item_icon::folder_open, item_icon::tape,       item_icon::folder};
}

const char* set_column_title(int column) {
  static constexpr const char* titles[set_column_count] = {
      "Media", "Type", "Created on", "Total Files", "Total Bytes", "Location (Device)"};
  return column >= 0 && column < set_column_count ? titles[column] : "";
}

int group_of_media_type(int type) {
  switch (type) {
    case 2:
    case 3:
      return tape_group;
    case 4:
    case 6:
    case 7:
      return cd_dvd_group;
    default:
      return disk_group;
  }
}

std::string medium_location(const Media& volume) {
  const std::string path = field(volume.FILE_PTH);
  switch (volume.TYPE) {
    case 0:
    case 1:
      return path.substr(0, 2);
    // For "\\nas\data\sets", server_end is 5 and the next backslash is at 10, so the first ten
    // characters, "\\nas\data", are returned. With no further backslash, find gives npos and
    // substr keeps the whole path.
    case 5: {
      // A network folder shows its server and share: "\\server\share".
      const size_t server_end = path.find('\\', 2);
      if (server_end == std::string::npos) return path;
      return path.substr(0, path.find('\\', server_end + 1));
    }
    default:
      return group_of_media_type(volume.TYPE) == disk_group ? path.substr(0, 2)
                                                            : field(volume.OWNER);
  }
}

std::string set_date_text(std::time_t when) {
  const std::string text = FormatTimeText(when);
  return text.empty() ? FormatStampText("") : text;
}

backup_set_list::backup_set_list() { clear(); }

// Takes the most recently freed slot, else appends one. The new row is not yet among its parent's
// children: the caller must link it, and until then a walk from the root does not see it.
set_row& backup_set_list::make_row(int parent, set_row_kind kind, int group) {
  set_row r;
  r.parent = parent;
  r.kind = kind;
  r.group = group;
  if (!free_.empty()) {
    r.id = free_.back();
    free_.pop_back();
    rows_[size_t(r.id)] = std::move(r);
    removed_[size_t(r.id)] = false;
    return rows_[size_t(r.id)];
  }
  r.id = int(rows_.size());
  rows_.push_back(std::move(r));
  removed_.push_back(false);
  return rows_.back();
}

void backup_set_list::clear() {
  rows_.clear();
  removed_.clear();
  free_.clear();
  set_row& root = make_row(-1, set_row_kind::root, -1);
  root.texts[column_media] = media_view_text;
  root.image = image_root;
  root_ = root.id;
  // The old ids must go before ensure_group runs, or it would take them for groups still present
  // and return early.
  for (int g = 0; g < set_group_count; ++g) groups_[g] = -1;
  for (int g = 0; g < set_group_count; ++g) ensure_group(g);
  watermark_.clear();
}

int backup_set_list::ensure_group(int group) {
  if (groups_[group] >= 0) return groups_[group];
  set_row& g = make_row(root_, set_row_kind::group, group);
  g.texts[column_media] = group_texts[group];
  g.image = group_images[group];
  g.bold = true;
  write_totals(g);
  groups_[group] = g.id;
  const int id = g.id;
  // The groups keep their order under the root, whichever is made again first.
  std::vector<int>& siblings = at(root_).children;
  // Finds the first sibling with a higher group number: with groups 0 and 3 present, group 1 goes
  // between them. With none higher, the new group goes last.
  auto place = std::find_if(siblings.begin(), siblings.end(),
                            [&](int other) { return at(other).group > group; });
  siblings.insert(place, id);
  return id;
}

int backup_set_list::find_medium(int group, const std::string& path) const {
  if (groups_[group] < 0) return -1;
  for (int child : rows_[size_t(groups_[group])].children)
    if (rows_[size_t(child)].kind == set_row_kind::medium &&
        same_text(rows_[size_t(child)].medium_path, path))
      return child;
  return -1;
}

void backup_set_list::write_totals(set_row& r) {
  r.texts[column_files] = std::to_string(r.files);
  r.texts[column_bytes] = FormatSizeText(int64_t(r.bytes));
}

// The amounts are signed so that adding and removing share this path: a row of 10 files given -4
// ends at 6.
void backup_set_list::add_totals(int id, int64_t files, int64_t bytes) {
  set_row& r = at(id);
  r.files = uint64_t(int64_t(r.files) + files);
  r.bytes = uint64_t(int64_t(r.bytes) + bytes);
  write_totals(r);
}

void backup_set_list::add_set(const Backup& set, const Media& volume) {
  const std::string key = field(set.REC_ID);
  uint32_t value = 0;
  // Leaving here, before a group or medium is made, means an unreadable key changes nothing in the
  // list.
  if (!parse_key(key, value)) return;
  // A set the catalogue holds on no medium (an import is recorded without one) hangs under
  // "Imported Backups" as a set recorded as imported does: a medium row without a name or a
  // date would stand for nothing the user could find.
  const bool imported = set.ACTIVITY != 0 ||
                        catalog::is_import_row(set.ACTIVITY, field(set.SCRIPT_PTH)) ||
                        field(volume.FILE_PTH).empty();
  const int group = imported ? imported_group : group_of_media_type(volume.TYPE);
  int parent = ensure_group(group);
  if (!imported) {
    const std::string path = field(volume.FILE_PTH);
    // Paths match whatever their case, so sets on "D:\Sets" and "d:\sets" share one row, which
    // keeps the spelling, date and location of the medium seen first.
    int medium = find_medium(group, path);
    if (medium < 0) {
      set_row& m = make_row(parent, set_row_kind::medium, group);
      m.texts[column_media] = path;
      m.texts[column_type] = medium_type_texts[group];
      m.texts[column_created] = set_date_text(std::time_t(volume.INIT_DATE));
      m.texts[column_location] = medium_location(volume);
      m.image = medium_images[group];
      m.value = volume.VOL_ID;
      m.medium_path = path;
      m.medium_type = volume.TYPE;
      write_totals(m);
      medium = m.id;
      at(parent).children.push_back(medium);
    }
    parent = medium;
  }
  // Duplicates are looked for under this parent alone, so a set recorded on two media gets a row
  // on each. Returning before the totals are touched keeps a repeated record from being counted
  // twice.
  for (int child : at(parent).children)
    if (at(child).kind == set_row_kind::job && at(child).value == value) return;

  set_row& j = make_row(parent, set_row_kind::job, group);
  j.texts[column_media] = field(set.SCRIPT);
  j.texts[column_type] = backup_job_text;
  j.texts[column_created] = set_date_text(set_written(set, value));
  j.image = image_job;
  j.value = value;
  // Negative counts become 0; cast straight to unsigned, they would turn into enormous totals.
  j.files = uint64_t(std::max<int64_t>(set.FILES, 0));
  j.bytes = uint64_t(std::max<int64_t>(set.BYTES, 0));
  write_totals(j);
  const int id = j.id;
  const int64_t files = int64_t(j.files), bytes = int64_t(j.bytes);
  at(parent).children.push_back(id);
  // Reaches the medium and its group, or the group alone for an imported set. The root carries no
  // totals.
  for (int up = parent; up >= 0 && at(up).kind != set_row_kind::root; up = at(up).parent)
    add_totals(up, files, bytes);

  const std::string date = field(set.BKP_DATE);
  // Fourteen-digit stamps sort as text in time order. Removing a set later does not lower the
  // watermark; clear() empties it.
  if (date > watermark_) watermark_ = date;
}

void backup_set_list::drop_empty_groups() {
  for (int g = 0; g < set_group_count; ++g)
    if (groups_[g] >= 0 && at(groups_[g]).children.empty()) remove_group(g);
}

// Leaves the totals of the rows above as they are, so a caller that keeps those rows must subtract
// first.
void backup_set_list::detach(int id) {
  set_row& r = at(id);
  if (r.parent >= 0) {
    std::vector<int>& siblings = at(r.parent).children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
  }
  // The loop needs a copy, because each detach(child) erases that child from r.children.
  const std::vector<int> below = r.children;
  for (int child : below) detach(child);
  // Must happen while r still holds its group number; the slot is blanked next. With -1 here,
  // ensure_group makes a new row when the group is needed again.
  if (r.kind == set_row_kind::group) groups_[r.group] = -1;
  // The slot keeps nothing of the row: its texts and children go now, not when it is reused.
  rows_[size_t(id)] = set_row{};
  removed_[size_t(id)] = true;
  free_.push_back(id);
}

// Climbs towards the root: a medium that lost its last set goes, then its group if that was the
// group's last row. The parent's id is read first because detach blanks the slot.
void backup_set_list::drop_if_empty(int id) {
  while (id >= 0 && at(id).kind != set_row_kind::root && at(id).children.empty()) {
    const int parent = at(id).parent;
    detach(id);
    id = parent;
  }
}

bool backup_set_list::remove_set(const std::string& key) {
  const set_row* found = find_set(key);
  if (found == nullptr) return false;
  // found points into the slot that detach blanks, so what is needed afterwards is copied out
  // here.
  const int id = found->id, parent = found->parent;
  const int64_t files = int64_t(found->files), bytes = int64_t(found->bytes);
  for (int up = parent; up >= 0 && at(up).kind != set_row_kind::root; up = at(up).parent)
    add_totals(up, -files, -bytes);
  detach(id);
  drop_if_empty(parent);
  return true;
}

bool backup_set_list::remove_medium(const std::string& path, int type) {
  const int group = group_of_media_type(type);
  const int medium = find_medium(group, path);
  if (medium < 0) return false;
  // The medium's totals already cover its sets, so one subtraction from the group is enough.
  add_totals(groups_[group], -int64_t(at(medium).files), -int64_t(at(medium).bytes));
  const int parent = at(medium).parent;
  detach(medium);
  drop_if_empty(parent);
  return true;
}

void backup_set_list::remove_group(int group) {
  if (group >= 0 && group < set_group_count && groups_[group] >= 0) detach(groups_[group]);
}

// removed_ has to be asked because a blanked slot looks like a default row, whose kind is root.
// The pointer holds only until the list changes.
const set_row* backup_set_list::row(int id) const {
  if (id < 0 || size_t(id) >= rows_.size() || removed_[size_t(id)]) return nullptr;
  return &rows_[size_t(id)];
}

const set_row* backup_set_list::group_row(int group) const {
  return group >= 0 && group < set_group_count ? row(groups_[group]) : nullptr;
}

const set_row* backup_set_list::find_set(const std::string& key) const {
  uint32_t value = 0;
  if (!parse_key(key, value)) return nullptr;
  // When the key stands under several parents, the first row in display order is returned.
  for (int id : ids_in_order()) {
    const set_row& r = rows_[size_t(id)];
    if (r.kind == set_row_kind::job && r.value == value) return &r;
  }
  return nullptr;
}

void backup_set_list::order_from(int id, std::vector<int>& out) const {
  out.push_back(id);
  for (int child : rows_[size_t(id)].children) order_from(child, out);
}

std::vector<int> backup_set_list::ids_in_order() const {
  std::vector<int> out;
  order_from(root_, out);
  return out;
}

std::vector<std::string> backup_set_list::set_keys(const std::vector<int>& ids) const {
  std::vector<std::string> keys;
  for (int id : ids)
    if (const set_row* r = row(id); r != nullptr && r->kind == set_row_kind::job)
      keys.push_back(job_key_of(r->value));
  return keys;
}

std::string backup_set_list::row_key(int id) const {
  const set_row* r = row(id);
  if (r == nullptr) return {};
  switch (r->kind) {
    case set_row_kind::root:
      return "r";
    case set_row_kind::group:
      return "g" + std::to_string(r->group);
    case set_row_kind::medium: {
      std::string path = r->medium_path;
      // Folding the case matches find_medium, so a medium whose path comes back in another case
      // after a rebuild keeps its key.
      for (char& ch : path) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      return "m" + std::to_string(r->group) + ":" + path;
    }
    case set_row_kind::job:
      // The parent's key is included because one set can stand on two media: set 2a on disk medium
      // "D:\Sets" gives "jm0:D:\SETS/0000002a", an imported one "jg3/0000002a".
      return "j" + row_key(r->parent) + "/" + job_key_of(r->value);
  }
  return {};
}

int backup_set_list::find_row(const std::string& key) const {
  for (int id : ids_in_order())
    if (row_key(id) == key) return id;
  return -1;
}

bool backup_set_list::has_sets() const {
  for (int id : ids_in_order())
    if (rows_[size_t(id)].kind == set_row_kind::job) return true;
  return false;
}

}  // namespace qr::desktop
