/*
 * Keeps a picture of a changer's elements and moves media by it. attach comes first: it takes
 * address ranges and move capabilities from the mode pages, builds the four lists and fills them
 * through read_element_status, whose reply take_element_status merges by element address. The two
 * drive and slot moves wait for the unit, refresh and check the lists, then send one direct move
 * where the capabilities allow it, else two with a transport element between. The option bits of
 * the entry steer this, and a move can add to them.
 */
#include "devices/scsi/scsi_changer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "devices/scsi/scsi_bytes.h"
#include "platform/scsi/scsi_opcodes.h"

namespace qr {
namespace {

constexpr uint32_t status_allocation = 30720;
constexpr uint8_t page_element_addresses = 0x1D;
constexpr uint8_t page_capabilities = 0x1F;
constexpr uint8_t page_all = 0x3F;
constexpr uint32_t mode_reply = 254;
// Capability bytes kept: page bytes 2, 4, 5, 6, 7, 12, 13, 14, 15.
constexpr int capability_bytes[9] = {2, 4, 5, 6, 7, 12, 13, 14, 15};
// These index capability_bytes, not the page: entry 2 is page byte 5. In the masks bit n stands
// for element_kind n, so storage (1) is 0x02 and drive (3) is 0x08.
constexpr int from_storage = 2;  // index of page byte 5
constexpr int from_drive = 4;    // index of page byte 7
constexpr int to_storage = 0x02;
constexpr int to_drive = 0x08;

std::string tag_text(const uint8_t* bytes) {
  std::string tag(reinterpret_cast<const char*>(bytes), 36);
  // The explicit length 2 keeps the NUL among the characters to cut; a plain literal would end at
  // it and leave NUL padding in the tag.
  const size_t end = tag.find_last_not_of(std::string(" \0", 2));
  return end == std::string::npos ? std::string() : tag.substr(0, end + 1);
}

}  // namespace

const uint8_t* find_mode_page(const uint8_t* reply, uint32_t length, uint8_t code,
                              uint32_t* page_size) {
  if (length < 4) return nullptr;
  // Byte 0 does not count itself, hence + 1: a value of 23 means 24 bytes. With no block
  // descriptor the first page starts at 4, and one with length byte 18 ends exactly at 24.
  const uint32_t end = std::min<uint32_t>(uint32_t(reply[0]) + 1, length);
  for (uint32_t at = 4 + reply[3]; at + 2 <= end;) {
    // The length byte leaves out the two header bytes; adding them also moves the walk on when it
    // is zero.
    const uint32_t size = uint32_t(reply[at + 1]) + 2;
    if (at + size > end) return nullptr;
    if ((reply[at] & 0x3F) == code) {
      if (page_size) *page_size = size;
      return reply + at;
    }
    at += size;
  }
  return nullptr;
}

scsi_changer::scsi_changer() : scsi_bus(16, 8) { kind_ = kind_changer; }

int scsi_changer::attach(media_changer_entry* entry) {
  entry_ = entry;
  set_address(scsi_address(entry->address));
  uint8_t mode[mode_reply];
  uint32_t got = 0;
  if (mode_sense(page_all, mode, sizeof mode, &got) != scsi_good) return 1;
  uint32_t size = 0;
  const uint8_t* addresses = find_mode_page(mode, got, page_element_addresses, &size);
  // Four pairs of first address and count, in the order of element_kind, fill bytes 2 to 17, so 18
  // bytes are needed; the last pair is at 14 and 16.
  if (!addresses || size < 18) return 1;
  for (int k = 0; k < 4; ++k) {
    first_[k] = int32_t(get_ube(addresses + 2 + 4 * k, 2));
    count_[k] = int32_t(get_ube(addresses + 4 + 4 * k, 2));
  }
  // Without the capabilities page, or past its end, entries stay 0 and reaches says no, so moves
  // go through a transport.
  std::fill(std::begin(capabilities_), std::end(capabilities_), 0);
  if (const uint8_t* caps = find_mode_page(mode, got, page_capabilities, &size)) {
    for (int i = 0; i < 9; ++i)
      if (uint32_t(capability_bytes[i]) < size) capabilities_[i] = caps[capability_bytes[i]];
  }
  if (entry->options & changer_noinit) initialised_ = true;
  if (!initialised_ && initialize_elements() != scsi_good) return 1;
  // Each expected address gets an unreported placeholder before the status is read, so index n
  // means first + n and elements the device leaves out still show.
  for (int k = 0; k < 4; ++k) {
    lists_[k].clear();
    for (int32_t i = 0; i < count_[k]; ++i) {
      changer_element e;
      e.address = first_[k] + i;
      lists_[k].push_back(e);
    }
  }
  // A failure here does not fail the attachment; the elements just stay unreported.
  read_element_status();
  return 0;
}

int scsi_changer::initialize_elements() {
  build_request(address(), scsi::op_initialize_element_status);
  const int r = execute(scsi_infinite);
  if (r == scsi_good) initialised_ = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms_));
  return r;
}

int scsi_changer::request_status(bool tags) {
  reply_.assign(status_allocation, 0);
  build_request(address(), scsi::op_read_element_status);
  request().cdb[1] = tags ? 0x10 : 0x00;
  put_be(&request().cdb[4], 2, count_[0] + count_[1] + count_[2] + count_[3]);
  put_be(&request().cdb[7], 3, status_allocation);
  set_data(request_data_in, reply_.data(), status_allocation);
  return execute(scsi_infinite);
}

int scsi_changer::read_element_status() {
  const bool tags = entry_ && (entry_->options & changer_barcode);
  int r = request_status(tags);
  // The volume tag bit may be what the changer refuses, so the request is repeated without it.
  if (r != scsi_good && tags) r = request_status(false);
  // Unit attention that outlasted the repetitions in execute: the changer takes stock of its
  // elements again before the last try.
  if (r == scsi_unit_attention) {
    initialize_elements();
    r = request_status(false);
  }
  if (r != scsi_good) return 1;
  const uint32_t got = bytes_transferred();
  if (got < 8) return 1;
  take_element_status(reply_.data(), got, lists_);
  return 0;
}

void take_element_status(const uint8_t* data, uint32_t length,
                         std::vector<changer_element> (&lists)[4]) {
  if (length < 8) return;
  const uint32_t end = std::min<uint32_t>(length, 8 + uint32_t(get_ube(data + 5, 3)));
  for (uint32_t page = 8; page + 8 <= end;) {
    const int type = data[page] - 1;  // element type codes 1-4
    const bool primary = data[page + 1] & 0x80;
    const bool alternate = data[page + 1] & 0x40;
    const uint32_t size = uint32_t(get_ube(data + page + 2, 2));
    const uint32_t bytes = uint32_t(get_ube(data + page + 5, 3));
    // A page that claims more than arrived is cut at end, and a partial last descriptor is left
    // out by the loop condition.
    const uint32_t stop = std::min<uint32_t>(end, page + 8 + bytes);
    // The fixed fields read below reach byte 11, hence 12; this also rules out a loop step of
    // zero.
    if (type >= 0 && type < 4 && size >= 12) {
      auto& list = lists[type];
      size_t next = 0;
      for (uint32_t d = page + 8; d + size <= stop; d += size) {
        const uint8_t* p = data + d;
        const int32_t a = int32_t(get_ube(p, 2));
        // Descriptors in list order hit next at once, without a search. With addresses 100, 101,
        // 102 and no descriptor for 101, the search finds 102 at index 2 and next becomes 3.
        size_t i = next < list.size() && list[next].address == a ? next : list.size();
        if (i == list.size()) {
          i = size_t(std::find_if(list.begin(), list.end(),
                                  [a](const changer_element& e) { return e.address == a; }) -
                     list.begin());
        }
        if (i == list.size()) {
          list.emplace_back();
          list.back().address = a;
        }
        changer_element& e = list[i];
        e.reported = true;
        e.full = p[2] & 0x01;
        e.import_export = p[2] & 0x02;
        e.exception = p[2] & 0x04;
        e.access = p[2] & 0x08;
        e.export_enabled = p[2] & 0x10;
        e.import_enabled = p[2] & 0x20;
        e.asc = p[4];
        e.ascq = p[5];
        e.lun = p[6] & 0x07;
        e.lun_valid = p[6] & 0x10;
        e.id_valid = p[6] & 0x20;
        e.not_this_bus = p[6] & 0x80;
        e.target_id = p[7];
        e.invert = p[9] & 0x40;
        e.source_valid = p[9] & 0x80;
        e.source = int32_t(get_ube(p + 10, 2));
        // Tags are packed: the alternate one starts at 48 behind a primary, but at 12 when the
        // page has no primary.
        uint32_t tag_at = 12;
        if (primary && tag_at + 36 <= size) {
          e.primary_tag = tag_text(p + tag_at);
          tag_at += 36;
        }
        if (alternate && tag_at + 36 <= size) e.alternate_tag = tag_text(p + tag_at);
        next = i + 1;
      }
    }
    page += 8 + bytes;
  }
}

int scsi_changer::element_state(int kind, int n) const {
  if (kind < 0 || kind > 3 || n < 0 || size_t(n) >= lists_[kind].size()) return element_missing;
  const changer_element& e = lists_[kind][size_t(n)];
  if (!e.reported) return element_unreported;
  if (!e.full) return element_empty;
  if (kind != element_port) return element_full;
  return e.import_export ? port_full_by_operator : port_full_by_changer;
}

int scsi_changer::move(int32_t destination, int32_t source, int32_t transport, bool invert) {
  // This type is driven by LOAD UNLOAD to LUN 0 of the same target. Destination 1 loads from the
  // slot in source, another destination unloads into that slot. Slots are sent counting from 0, so
  // source 5 goes out as 4; transport and invert are not used.
  if (entry_ && entry_->type == changer_hp_unique) {
    build_request(make_scsi_address(adapter_of(address()), target_of(address()), 0),
                  scsi::op_load_unload);
    if (destination == 1) {
      request().cdb[4] = 0x01;
      request().cdb[3] = uint8_t(source - 1);
    } else {
      request().cdb[3] = uint8_t(destination - 1);
    }
    return execute(scsi_infinite);
  }
  build_request(address(), scsi::op_move_medium);
  put_be(&request().cdb[2], 2, transport);
  put_be(&request().cdb[4], 2, source);
  put_be(&request().cdb[6], 2, destination);
  request().cdb[10] = invert ? 1 : 0;
  return execute(scsi_infinite);
}

// Goes to the drive's own address, not the changer's. 1 means that nothing was sent, 2 that the
// command failed.
int scsi_changer::load_unload_drive(int unit, bool load) {
  if (!entry_ || unit < 0 || unit >= changer_drive_slots || entry_->drive_addresses[unit] == -1)
    return 1;
  build_request(scsi_address(entry_->drive_addresses[unit]), scsi::op_load_unload);
  request().cdb[4] = load ? 1 : 0;
  return execute(scsi_infinite) == scsi_good ? 0 : 2;
}

int32_t scsi_changer::free_transport() const {
  for (const auto& e : lists_[element_transport])
    if (!e.full) return e.address;
  return -1;
}

// The transport named in a direct move: the only one, the first free of several, else 0.
int32_t scsi_changer::transport_for_direct() const {
  const auto& list = lists_[element_transport];
  if (list.size() == 1) return list.front().address;
  if (list.size() >= 2) return std::max<int32_t>(free_transport(), 0);
  return 0;
}

bool scsi_changer::reaches(int from_capability, int destination_bit) const {
  return capabilities_[from_capability] & destination_bit;
}

int scsi_changer::move_drive_to_slot(int unit, int slot, bool invert) {
  if (wait_ready(ready_seconds_) != 0) return move_failed;
  const bool unload_first = entry_ && (entry_->options & changer_unload);
  read_element_status();
  const auto& drives = lists_[element_drive];
  const auto& slots = lists_[element_storage];
  if (unit < 0 || size_t(unit) >= drives.size() || slot < 0 || size_t(slot) >= slots.size())
    return move_failed;
  const int32_t drive = drives[size_t(unit)].address;
  const int32_t target = slots[size_t(slot)].address;
  if (!drives[size_t(unit)].full) return move_source_empty;
  if (slots[size_t(slot)].full) return move_slot_full;
  int r = 0;
  if (reaches(from_drive, to_storage)) {
    const int32_t transport = transport_for_direct();
    if (unload_first) unload_drive(unit);
    r = move(target, drive, transport, invert);
    // The first attempt was made without unloading. If it fails, the drive is unloaded and the
    // move repeated once; success then sets changer_unload in the entry, so that later moves
    // unload first.
    if (r != scsi_good && !unload_first) {
      unload_drive(unit);
      r = move(target, drive, transport, invert);
      if (r == scsi_good && entry_) entry_->options |= changer_unload;
    }
  } else {
    const int32_t free = free_transport();
    const int32_t via = free >= 0 ? free : first_[element_transport];
    if (unload_first) unload_drive(unit);
    r = move(via, drive, 0, invert);
    if (r != scsi_good) {
      if (unload_first) {
        read_element_status();
        return move_failed;
      }
      unload_drive(unit);
      r = move(via, drive, 0, invert);
      if (r != scsi_good) {
        read_element_status();
        return move_failed;
      }
      if (entry_) entry_->options |= changer_unload;
    }
    // If this second leg fails, the medium is still in the transport element, and the refresh
    // below records that.
    r = move(target, via, 0, invert);
  }
  read_element_status();
  return r == scsi_good ? move_done : move_failed;
}

int scsi_changer::move_slot_to_drive(int unit, int slot, bool invert) {
  if (wait_ready(ready_seconds_) != 0) return move_failed;
  read_element_status();
  if (unit < 0 || size_t(unit) >= lists_[element_drive].size() || slot < 0 ||
      size_t(slot) >= lists_[element_storage].size())
    return move_failed;
  if (!lists_[element_storage][size_t(slot)].full) return move_source_empty;
  if (lists_[element_drive][size_t(unit)].full) {
    // The drive's medium goes back first: to where it came from, else the first free slot.
    const changer_element& d = lists_[element_drive][size_t(unit)];
    int32_t back = -1;
    if (d.source_valid) {
      back = d.source;
    } else {
      for (const auto& s : lists_[element_storage]) {
        if (!s.full) {
          back = s.address;
          break;
        }
      }
    }
    if (back < 0) return move_failed;
    // back is an element address, while the callee wants an index: 1005 with storage starting at
    // 1000 gives slot 5. A source outside storage fails the range check there.
    if (move_drive_to_slot(unit, back - first_[element_storage], false) != move_done)
      return move_failed;
    read_element_status();
  }
  const int32_t drive = lists_[element_drive][size_t(unit)].address;
  const int32_t source = lists_[element_storage][size_t(slot)].address;
  int r = 0;
  if (reaches(from_storage, to_drive)) {
    r = move(drive, source, transport_for_direct(), invert);
  } else {
    const int32_t free = free_transport();
    const int32_t via = free >= 0 ? free : first_[element_transport];
    r = move(via, source, 0, invert);
    if (r != scsi_good) {
      load_drive(unit);
      read_element_status();
      return move_failed;
    }
    r = move(drive, via, 0, invert);
  }
  load_drive(unit);
  read_element_status();
  return r == scsi_good ? move_done : move_failed;
}

}  // namespace qr
