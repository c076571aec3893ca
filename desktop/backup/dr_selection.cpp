/*
 * Works out which paths a disaster recovery backup needs and ticks them in the selection database.
 * The two special items come before the fixed disks, and each path's row is recorded before
 * OnCheck works on it.
 */
#include "desktop/backup/dr_selection.h"

#include <algorithm>
#include <cstring>

#include "desktop/backup/check_toggle.h"
#include "desktop/backup/tree_texts.h"
#include "desktop/backup/tree_rows.h"
#include "selection/qrselection.h"

namespace qr::desktop {
namespace {

constexpr int fixed_disk_kind = 1;
constexpr int tape_drive_kind = 2;

}  // namespace

std::vector<std::string> fixed_disks(const _QR_DEVICES& devices) {
  std::vector<std::string> out;
  // Limits the loop to the first 32 entries, whatever count the list reports.
  const int count = std::min<int>(devices.numdevices, 32);
  for (int i = 0; i < count; ++i) {
    if (devices.devtype[i] != fixed_disk_kind) continue;
    // The name may fill its field without a closing NUL. "C:\" gives "C:", and a name shorter than
    // two characters is passed over.
    const size_t length = strnlen(devices.name[i], sizeof devices.name[i]);
    if (length >= 2) out.emplace_back(devices.name[i], 2);
  }
  return out;
}

std::vector<std::string> dr_paths(const _QR_DEVICES& devices) {
  std::vector<std::string> out{system_state_text, program_database_text};
  for (std::string& disk : fixed_disks(devices)) out.push_back(std::move(disk));
  return out;
}

bool select_for_disaster_recovery(const _QR_DEVICES& devices, const item_id_fn& item_of,
                                  const ask_fn& ask) {
  bool any = false;
  for (const std::string& path : dr_paths(devices)) {
    const uint32_t id = item_of ? item_of(path) : 0;
    const int kind = item_kind_of(path);
    // Only a special item needs a place in the tree; a disk is ticked even with id 0.
    if (kind != ordinary_item && id == 0) continue;
    item_record r;
    r.path = path;
    r.tree_item = id;
    r.special = kind == system_state_item;
    record_item(r, 0, ask);
    int changed = 0;
    uint32_t item = 0;
    bool refresh = false;
    int before = 0, after = 0;
    selection::GetCheckboxState(path.c_str(), before, 0);
    selection::OnCheck(path.c_str(), 0, changed, item, refresh, 0, check_kind_of(path), 0);
    selection::GetCheckboxState(path.c_str(), after, 0);
    // A path that was already ticked reads the same before and after, so it does not count as a
    // change.
    any |= after != before;
  }
  return any;
}

bool dr_tape_warning_shown(int device_kind, bool dr_job) {
  return dr_job && device_kind == tape_drive_kind;
}

}  // namespace qr::desktop
