#include "devices/tape_drive_entries.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/fixed_text.h"
#include "devices/tape/tape_api.h"

namespace qr::dev {
namespace {

// Fields of one text of the tape API's drive list.
enum drive_field : size_t { field_name = 0, field_vendor = 1, field_model = 2, field_reservation = 6 };

std::vector<std::string> split(const std::string& text, const char* separators) {
  std::vector<std::string> pieces(1);
  for (const char ch : text) {
    if (std::strchr(separators, ch) != nullptr) pieces.emplace_back();
    else pieces.back() += ch;
  }
  return pieces;
}

std::vector<std::vector<std::string>> listed_drives() {
  std::vector<std::vector<std::string>> out;
  char** list = TapeListDrives();
  if (list == nullptr) return out;
  for (char** p = list; *p != nullptr; ++p) {
    out.push_back(split(*p, "\t"));
    std::free(*p);
  }
  std::free(list);
  return out;
}

int number_at(const std::vector<std::string>& pieces, size_t i) {
  return i < pieces.size() ? std::atoi(pieces[i].c_str()) : 0;
}

bool is_local(const std::string& name) { return name.size() >= 5 && strncasecmp(name.c_str(), "local", 5) == 0; }

}  // namespace

void add_tape_drives(QR_DEVICES& t, int& next) {
  for (const auto& fields : listed_drives()) {
    if (next >= max_devices) return;
    if (fields.size() < 3 || !is_local(fields[field_name])) continue;
    const int i = next++;
    const std::vector<std::string> address = split(fields[field_name], "[].");
    t.bus[i] = number_at(address, 1);
    t.id[i] = number_at(address, 2);
    t.lun[i] = number_at(address, 3);
    put_text(t.manuf[i], fields[field_vendor]);
    put_text(t.model[i], fields[field_model]);
    put_text(t.filesys[i], fields[field_name]);
    put_text(t.name[i], "Tape ID " + std::to_string(t.id[i]) + " [bus " + std::to_string(t.bus[i]) +
                            "]: " + fields[field_vendor] + " " + fields[field_model]);
    t.devtype[i] = devtype_tape;
    put_text(t.volume[i], "Unknown");
    t.serial[i] = 0;
    t.numdevices = next;
  }
}

void refresh_tape_entry(QR_DEVICES& t, int i) {
  const std::string drive(t.filesys[i], strnlen(t.filesys[i], sizeof t.filesys[i]));
  for (const auto& fields : listed_drives())
    if (fields.size() > field_reservation && fields[field_name] == drive &&
        fields[field_reservation] != "0")
      return;
  put_text(t.volume[i], "Unknown");
  t.serial[i] = 0;
  // The drive is only reserved, not opened for a job's inquiry: that would wait up to half a
  // minute for a tape, or move one from a changer's slot into the drive, while the drive stays
  // reserved, so that a job started meanwhile could not have it and failed at once. The
  // header is read from the tape the drive holds now, if it holds one.
  tape_handle h = TapeReserve(drive.c_str());
  if (h == nullptr) return;
  uint8_t bytes[set_record_size] = {};
  uint32_t length = sizeof bytes;
  if (TapeIoctl(h, ioctl_medium_header, nullptr, 0, bytes, &length) == 0) {
    const tape_set_record r = tape_set_record::from_bytes(bytes, length);
    put_text(t.volume[i], r.volume_name);
    t.serial[i] = r.set_id;
    t.caps[i][caps_media_sequence] = r.media_sequence;
    t.caps[i][caps_set_number] = int32_t(r.carried);
  }
  TapeRelease(h);
}

}  // namespace qr::dev
