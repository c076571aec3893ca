#pragma once
// The hardware device table: the machine's SCSI inventory, taken once by the first process
// that creates it and shared by every process of its owner that opens it while it exists. It
// lives in its owner's folder of named objects (platform/sync/object_folder.h): the
// service's is root's alone (members get devices from the service, GetDevices), a member's
// program that scans the buses itself (tapeconf) keeps one of its own.
//
// Layout of the named mapping "Quorlith_hardware_devices" (5120 bytes, guarded by the named
// mutex "Quorlith_hardware_mutex"): 128 records of 40 bytes; each record is the address word
// with the device type in bits 24-27 (little-endian), then the device's 36 bytes of standard
// INQUIRY data. A record of FFh bytes is unused and ends the table.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "devices/scsi/scsi_address.h"
#include "platform/sync/file_mapping.h"
#include "platform/sync/mutex.h"

namespace qr {

inline constexpr char hardware_mutex_name[] = "Quorlith_hardware_mutex";
inline constexpr char hardware_mapping_name[] = "Quorlith_hardware_devices";
inline constexpr int hardware_records = 128;
inline constexpr size_t hardware_inquiry_size = 36;

struct hardware_entry {
  uint8_t address[4];  // little-endian address word; FFFFFFFFh: unused
  uint8_t inquiry[hardware_inquiry_size];
};
static_assert(sizeof(hardware_entry) == 40);
static_assert(hardware_records * sizeof(hardware_entry) == 5120);

uint32_t entry_address(const hardware_entry& e);
void set_entry_address(hardware_entry& e, uint32_t address);

class hardware_table {
 public:
  // Asked for each address while a new table is filled: true and the INQUIRY bytes when a
  // device answers there.
  using probe = std::function<bool(scsi_address, uint8_t (&inquiry)[hardware_inquiry_size])>;
  struct geometry {
    int adapters;
    int targets;
    int luns;
  };

  hardware_table() = default;
  ~hardware_table() { close(); }
  hardware_table(const hardware_table&) = delete;
  hardware_table& operator=(const hardware_table&) = delete;

  // Opens the table, filling it first through `ask` when this process made it: every adapter,
  // every target and LUN until the first LUN of a target that does not answer. False when the
  // mutex or the mapping cannot be had.
  bool load(const geometry& bus, const probe& ask);
  void close();

  int count() const { return count_; }
  // The records in use, valid while the table is open.
  const hardware_entry* records() const;

 private:
  sync::mutex mutex_;
  sync::file_mapping mapping_;
  bool have_mutex_ = false;
  int count_ = 0;
};

}  // namespace qr
