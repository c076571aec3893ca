#pragma once
// The media changer object: learns a changer's element addresses and move capabilities from
// its mode pages, keeps the status of every element, and moves media between storage slots
// and drives, directly or through a transport element, unloading the drive first where the
// changer needs it.
//
// Slot and unit numbers are indexes from 0 into the storage and data-transfer lists.
// Replies are walked only as far as the device actually sent them, and a zero length never
// holds a walk in place.

#include <cstdint>
#include <string>
#include <vector>

#include "devices/scsi/drive_entry.h"
#include "devices/scsi/scsi_bus.h"

namespace qr {

enum element_kind : int { element_transport = 0, element_storage = 1, element_port = 2,
                          element_drive = 3 };

struct changer_element {
  bool reported = false;
  int32_t address = -1;
  bool full = false;
  bool import_export = false, exception = false, access = false, export_enabled = false,
       import_enabled = false;
  uint8_t asc = 0, ascq = 0;
  uint8_t lun = 0;
  bool lun_valid = false, id_valid = false, not_this_bus = false;
  uint8_t target_id = 0;
  bool invert = false;
  bool source_valid = false;
  int32_t source = 0;
  std::string primary_tag, alternate_tag;
};

// element_state results.
enum element_state_result : int { element_missing = -1, element_unreported = -2,
                                  element_empty = 0, element_full = 1,
                                  port_full_by_operator = 2, port_full_by_changer = 3 };

// move results.
enum move_result : int { move_done = 0, move_failed = 1, move_source_empty = 2,
                         move_slot_full = 3 };

class scsi_changer : public scsi_bus {
 public:
  scsi_changer();

  // 0 attached, 1 failure (no mode pages, no element address page, initialisation failed).
  int attach(media_changer_entry* entry);
  bool attached() const { return entry_ != nullptr; }
  media_changer_entry* entry() const { return entry_; }

  int read_element_status();  // 0 or 1
  const std::vector<changer_element>& element_list(int kind) const { return lists_[kind]; }
  int element_state(int kind, int n) const;

  int move_drive_to_slot(int unit, int slot, bool invert);
  int move_slot_to_drive(int unit, int slot, bool invert);
  int unload_drive(int unit) { return load_unload_drive(unit, false); }
  int load_drive(int unit) { return load_unload_drive(unit, true); }
  int initialize_elements();

  // Seconds to wait for the changer to become ready before a move, and the pause after
  // INITIALIZE ELEMENT STATUS; tests shorten them.
  void set_timing(int ready_seconds, int settle_ms) {
    ready_seconds_ = ready_seconds;
    settle_ms_ = settle_ms;
  }

 private:
  int move(int32_t destination, int32_t source, int32_t transport, bool invert);
  int load_unload_drive(int unit, bool load);
  int request_status(bool tags);
  int32_t free_transport() const;
  int32_t transport_for_direct() const;
  bool reaches(int from_capability, int destination_bit) const;

  media_changer_entry* entry_ = nullptr;
  int32_t first_[4] = {};
  int32_t count_[4] = {};
  bool initialised_ = false;
  uint8_t capabilities_[9] = {};
  std::vector<changer_element> lists_[4];
  std::vector<uint8_t> reply_;
  int ready_seconds_ = 240;
  int settle_ms_ = 1000;
};

// Takes a READ ELEMENT STATUS reply of `length` bytes into the four lists (indexed by
// element_kind): each descriptor updates the element of its address, or is appended. Pages
// and descriptors are walked within the report's byte count and the bytes returned; a
// descriptor length too small for a descriptor ends that page.
void take_element_status(const uint8_t* data, uint32_t length, std::vector<changer_element> (&lists)[4]);

// The page of `code` in a MODE SENSE(6) reply of `length` bytes, null when absent; pages are
// walked within both the mode data length and the bytes returned.
const uint8_t* find_mode_page(const uint8_t* reply, uint32_t length, uint8_t code,
                              uint32_t* page_size = nullptr);

}  // namespace qr
