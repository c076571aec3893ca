#include "devices/device_list.h"
#include "devices/disc_writer_entries.h"
#include "devices/fixed_text.h"
#include "devices/tape_drive_entries.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/unistr.h"
#include "platform/fs/drive_map.h"
#include "platform/fs/volume_info.h"

namespace qr::dev {
namespace {

struct process_copy {
  std::mutex lock;
  bool built = false;
  std::unique_ptr<QR_DEVICES> table = std::make_unique<QR_DEVICES>();
};

process_copy& copy() {
  static process_copy c;
  return c;
}

std::string utf8_of(const std::u16string& text) { return unistr(std::u16string_view(text)).str(); }

// Sizes of the volume named by entry i; -1 stays where they cannot be read.
void read_volume(QR_DEVICES& t, int i) {
  const std::u16string root(t.name[i], t.name[i] + strnlen(t.name[i], sizeof t.name[i]));
  read_volume_label(t, i, root);
  uint64_t free_to_caller = 0, total = 0, total_free = 0;
  if (fs::get_disk_free_space(root, free_to_caller, total, total_free) == fs::ok) {
    t.freespace[i] = int64_t(free_to_caller);
    t.totspace[i] = int64_t(total);
  }
}

void fill_drives(QR_DEVICES& t) {
  std::memset(&t, 0, sizeof t);
  int i = 0;
  for (const fs::drive_entry& d : fs::all_drives()) {
    if (d.letter == 0) continue;  // shares are not destinations of their own
    // A drive of undetermined kind or without a root folder holds no set files; listing it
    // with its raw kind number would make it look like a removable or a fixed disk.
    if (device_type_of_drive_kind(d.kind) == devtype_none) continue;
    if (i == max_devices) break;
    // A CD-ROM drive is listed only as a disc writer; one no writer stands behind is dropped
    // and its entry goes to the next drive.
    if (d.kind == fs::kind_cdrom) {
      t.serial[i] = uint32_t(-1);
      if (fill_disc_writer_entry(t, i, char(d.letter))) ++i;
      else t.serial[i] = 0;
      continue;
    }
    t.serial[i] = uint32_t(-1);
    t.freespace[i] = t.totspace[i] = -1;
    const char root[] = {char(d.letter), ':', '\\', 0};
    put_text(t.name[i], root);
    t.devtype[i] = device_type_of_drive_kind(d.kind);
    if (t.devtype[i] == devtype_fixed) read_volume(t, i);
    ++i;
  }
  t.numdevices = i;
  add_tape_drives(t, i);
}

}  // namespace

void read_volume_label(QR_DEVICES& t, int i, const std::u16string& root) {
  fs::volume_information info;
  if (fs::get_volume_information(root, info) == fs::ok) {
    put_text(t.volume[i], utf8_of(info.label));
    put_text(t.filesys[i], utf8_of(info.file_system));
    t.serial[i] = info.serial;
  }
}

int32_t device_type_of_drive_kind(uint32_t kind) {
  switch (kind) {
    case fs::kind_removable: return devtype_removable;
    case fs::kind_fixed:
    case fs::kind_ramdisk: return devtype_fixed;
    case fs::kind_cdrom: return devtype_disc_writer;
    case fs::kind_remote: return devtype_network;
    default: return devtype_none;
  }
}

void build_device_list(QR_DEVICES& table) {
  process_copy& c = copy();
  std::lock_guard<std::mutex> hold(c.lock);
  if (!c.built) {
    c.built = true;
    fill_drives(*c.table);
  }
  table = *c.table;
}

void refresh_device_entry(QR_DEVICES& table, int entry) {
  if (entry >= 0 && entry < max_devices) {
    switch (table.devtype[entry]) {
      case devtype_removable:
      case devtype_fixed:
      case devtype_network:
        read_volume(table, entry);
        break;
      case devtype_tape:
        refresh_tape_entry(table, entry);
        break;
      case devtype_disc_writer:
        refresh_disc_writer_entry(table, entry);
        break;
      default:
        break;
    }
  }
  std::memset(table.name[max_devices - 1], ' ', 23);
  table.name[max_devices - 1][23] = 0;
  process_copy& c = copy();
  std::lock_guard<std::mutex> hold(c.lock);
  *c.table = table;
  c.built = true;
}

void forget_device_list() {
  process_copy& c = copy();
  std::lock_guard<std::mutex> hold(c.lock);
  c.built = false;
}

int32_t parse_backup_set_id(const char* text) {
  uint32_t value = 0;
  for (int i = 0; text != nullptr && i < 8 && text[i] != 0; ++i) {
    const char ch = text[i];
    int digit;
    if (ch >= '*' && ch <= '?') digit = ch & 0xF;
    else if (ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
    else break;
    value = value << 4 | uint32_t(digit);
  }
  return int32_t(value);
}

}  // namespace qr::dev
