#include "engine/device_list.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/engine_codes.h"
#include "foundation/hex_digit.h"
#include "foundation/unistr.h"
#include "platform/fs/drive_map.h"
#include "platform/fs/volume_info.h"

namespace qr::engine {
namespace {

constexpr int max_entries = 32;
// Device types of the list.
constexpr int32_t type_removable = 0;
constexpr int32_t type_fixed = 1;
constexpr int32_t type_network = 5;
constexpr char refreshed_command[] = "                       ";  // 23 blanks

struct process_list {
  std::mutex lock;
  bool built = false;
  _QR_DEVICES copy{};
};

process_list& the_list() {
  static process_list list;
  return list;
}

template <size_t N>
void put_text(char (&field)[N], const std::u16string& text) {
  std::snprintf(field, N, "%s", unistr(std::u16string_view(text)).utf8());
}

int32_t device_type_of(uint32_t kind) {
  switch (kind) {
    case fs::kind_removable: return type_removable;
    case fs::kind_fixed: return type_fixed;
    case fs::kind_remote: return type_network;
    default: return int32_t(kind);
  }
}

std::u16string root_of(const _QR_DEVICES& list, int i) {
  return std::u16string(unistr(list.name[i]).view());
}

// The volume facts of entry i; -1 and an empty label stay where they cannot be read.
void read_volume(_QR_DEVICES& list, int i) {
  const std::u16string root = root_of(list, i);
  fs::volume_information info;
  if (fs::get_volume_information(root, info) == fs::ok) {
    put_text(list.volume[i], info.label);
    put_text(list.filesys[i], info.file_system);
    list.serial[i] = info.serial;
  }
  uint64_t free_to_caller = 0, total = 0, total_free = 0;
  if (fs::get_disk_free_space(root, free_to_caller, total, total_free) == fs::ok) {
    list.freespace[i] = int64_t(free_to_caller);
    list.totspace[i] = int64_t(total);
  }
}

void build(_QR_DEVICES& list) {
  std::memset(&list, 0, sizeof list);
  for (const fs::drive_entry& drive : fs::all_drives()) {
    if (list.numdevices >= max_entries) break;
    if (drive.letter == 0 || drive.kind == fs::kind_cdrom) continue;  // no disc writers
    const int i = list.numdevices++;
    std::snprintf(list.name[i], sizeof list.name[i], "%c:\\", char(drive.letter));
    list.devtype[i] = device_type_of(drive.kind);
    list.serial[i] = uint32_t(-1);
    list.freespace[i] = -1;
    list.totspace[i] = -1;
    if (drive.kind == fs::kind_fixed) read_volume(list, i);
  }
}

}  // namespace

void ensure_device_list(_QR_DEVICES& list) {
  process_list& p = the_list();
  std::lock_guard hold(p.lock);
  if (!p.built) {
    build(p.copy);
    p.built = true;
  }
  list = p.copy;
}

void rebuild_device_list(_QR_DEVICES& list) {
  process_list& p = the_list();
  std::lock_guard hold(p.lock);
  build(p.copy);
  p.built = true;
  list = p.copy;
}

void refresh_device_entry(_QR_DEVICES& list, int entry) {
  process_list& p = the_list();
  std::lock_guard hold(p.lock);
  if (entry >= 0 && entry < p.copy.numdevices && entry < max_entries) {
    const int32_t type = p.copy.devtype[entry];
    if (type == type_removable || type == type_fixed || type == type_network)
      read_volume(p.copy, entry);
  }
  std::snprintf(p.copy.name[device_command_entry], sizeof p.copy.name[0], "%s", refreshed_command);
  list = p.copy;
}

uint32_t parse_backup_set_id(std::string_view text) {
  uint32_t value = 0;
  for (size_t i = 0; i < text.size() && i < 8; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    int digit;
    if (c >= '*' && c <= '?')
      digit = c & 0x0F;
    else if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
      digit = hex_digit_value(char32_t(c));
    else
      break;
    value = value << 4 | uint32_t(digit);
  }
  return value;
}

}  // namespace qr::engine
