/*
 * Turns the engine's device list into the rows of a combo box and works out how destination texts
 * relate to devices, kinds and volumes. Filling the combo sorts devices by kind, gathers the disks
 * under one row and picks the row that suits the job. The other functions keep no state: they
 * match names or drive letters against the list, or take a Windows-style path apart by its
 * backslashes.
 */
#include "desktop/backup/backup_devices.h"

#include <strings.h>

#include <cctype>
#include <cstring>

namespace qr::desktop {

bool is_disk_kind(int kind) {
  return kind == device_removable || kind == device_disk || kind == device_disk_other;
}

bool is_cd_kind(int kind) {
  return kind == device_cd || kind == device_dvd || kind == device_cd_dvd;
}

int destination_kind(std::string_view text, const std::vector<disk_device>& disks) {
  if (!text.empty() && text.front() == '\\') return device_disk_other;
  // The search heeds case. An empty text is found in every name, so it gives the first disk's
  // kind, or device_disk when there are no disks.
  const std::string_view head = text.substr(0, 2);
  for (const disk_device& disk : disks)
    if (disk.name.find(head) != std::string::npos) return disk.kind;
  return device_disk;
}

const char* device_type_word(int kind) {
  switch (kind) {
    case device_removable:
      return "Removable";
    case device_tape:
      return "Tape";
    case device_changer:
      return "Changer";
    case device_cd:
      return "CD";
    case device_dvd:
      return "DVD";
    case device_cd_dvd:
      return "CD/DVD";
    default:
      return "Disk";
  }
}

const char* device_url_scheme(int kind) {
  if (kind == device_tape) return "tape://";
  if (kind == device_changer) return "changer://";
  if (is_cd_kind(kind)) return "disc://";
  return "disk://";
}

namespace {

// The length is bounded by the field's size, so a name that fills its field without a closing zero
// is read correctly.
std::string name_of(const _QR_DEVICES& devices, int i) {
  return std::string(devices.name[i], strnlen(devices.name[i], sizeof devices.name[i]));
}

// Holds the count between 0 and 32 for the loops that index the device arrays: -3 gives 0 and 40
// gives 32.
int device_count(const _QR_DEVICES& devices) {
  return devices.numdevices < 0 ? 0 : devices.numdevices > 32 ? 32 : devices.numdevices;
}

bool same_head(std::string_view a, std::string_view b) {
  return a.size() >= 2 && b.size() >= 2 && strncasecmp(a.data(), b.data(), 2) == 0;
}

}  // namespace

device_combo fill_device_combo(const _QR_DEVICES& devices, const OptionsRecord& job) {
  device_combo combo;
  const int count = device_count(devices);
  if (count == 0) {
    combo.rows.push_back({no_devices_text, no_device_kind});
    combo.selected = 0;
    return combo;
  }
  bool disk_row = false;
  for (int i = 0; i < count; ++i) {
    const int kind = devices.devtype[i];
    const std::string name = name_of(devices, i);
    if (is_disk_kind(kind)) {
      combo.disks.push_back({name, kind});
      // The one "Disk" row stays after every other row.
      if (!disk_row) combo.rows.push_back({disk_row_text, kind});
      disk_row = true;
      continue;
    }
    // Inserting at the count of non-disk rows keeps the "Disk" row last: disk, tape, disk, CD
    // gives tape, CD, Disk.
    combo.rows.insert(combo.rows.begin() + combo.non_disk_rows, {name, kind});
    const int row = combo.non_disk_rows++;
    // A later match replaces an earlier one, so with two tapes and a tape destination the second
    // is selected.
    if (kind == job.Defa_Bck_Dest_Type &&
        (same_head(name, job.Defa_Bck_Dest_Path) || kind == device_tape)) {
      combo.selected = row;
      combo.show_job_destination = true;
    }
  }
  // Waits for the end of the loop, when the count of non-disk rows is final and equals the index
  // of the "Disk" row.
  if (is_disk_kind(job.Defa_Bck_Dest_Type) && disk_row) {
    combo.selected = combo.non_disk_rows;
    combo.show_job_destination = true;
  }
  return combo;
}

int device_named(const _QR_DEVICES& devices, std::string_view name) {
  for (int i = 0; i < device_count(devices); ++i)
    if (strcasecmp(name_of(devices, i).c_str(), std::string(name).c_str()) == 0) return i;
  return -1;
}

int device_of_path(const _QR_DEVICES& devices, std::string_view path) {
  for (int i = 0; i < device_count(devices); ++i)
    if (same_head(name_of(devices, i), path)) return i;
  return -1;
}

std::string destination_from_folder(std::string folder, const std::string& job_name) {
  // The added backslash means the search below always finds one. "D:\Jobs" with job "nightly"
  // becomes "D:\Jobs\nightly.qk7" and is cut to "D:\Jobs".
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  const std::string whole = folder + job_name + set_extension;
  const size_t cut = whole.rfind('\\');
  return whole.substr(0, cut);
}

bool adjust_cd_destination(std::string& text, const device_row& row) {
  if (!is_cd_kind(row.kind) || text.size() < 3 || row.text.size() < 2) return false;
  const std::string drive = row.text.substr(0, 2) + "\\";
  // For a row "E:", both "D:\sets" and "sets" become "E:\sets". A letter that already agrees keeps
  // its case, and the result is still true.
  if (text[1] == ':') {
    if (std::toupper(static_cast<unsigned char>(text[0])) != drive[0]) text[0] = drive[0];
  } else {
    text = drive + text;
  }
  return true;
}

std::string volume_root(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
    return std::string(path.substr(0, 2)) + "\\";
  if (!path.starts_with("\\\\")) return {};
  // In "\\srv\share\x" the server ends at index 5 and the share at 11, giving "\\srv\share\".
  // Without a share, as in "\\srv" or "\\srv\", the result is empty.
  const size_t server_end = path.find('\\', 2);
  if (server_end == std::string_view::npos || server_end == 2) return {};
  const size_t share_end = path.find('\\', server_end + 1);
  const std::string_view root = path.substr(0, share_end);
  if (root.size() == server_end + 1) return {};
  return std::string(root) + "\\";
}

}  // namespace qr::desktop
