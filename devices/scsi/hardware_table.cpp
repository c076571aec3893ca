/*
 * Keeps one list of the SCSI devices found, in named shared memory guarded by a named mutex. The
 * load that creates the mapping scans the bus and fills it; a load that finds it already there
 * just counts its records. Filling and counting happen under the mutex, while records() reads
 * without it, so call it after a successful load and before close.
 */
#include "devices/scsi/hardware_table.h"

#include <cstring>

#include "devices/scsi/table_lock.h"

namespace qr {
namespace {

constexpr char table_name[] = "device table";
// Its holder may be filling it: a scan of every adapter, target and LUN of a slow bus.
constexpr uint32_t scan_patience_ms = 120000;

}  // namespace

uint32_t entry_address(const hardware_entry& e) {
  // Byte 0 is the lowest whatever the processor's byte order: 0x00050300 is stored as 00 03 05 00.
  return uint32_t(e.address[0]) | uint32_t(e.address[1]) << 8 | uint32_t(e.address[2]) << 16 |
         uint32_t(e.address[3]) << 24;
}

void set_entry_address(hardware_entry& e, uint32_t address) {
  for (int i = 0; i < 4; ++i) e.address[i] = uint8_t(address >> (8 * i));
}

const hardware_entry* hardware_table::records() const {
  return static_cast<const hardware_entry*>(mapping_.data());
}

bool hardware_table::load(const geometry& bus, const probe& ask) {
  if (!have_mutex_) {
    if (!sync::succeeded(mutex_.create(hardware_mutex_name, false))) return false;
    have_mutex_ = true;
  }
  if (!take_table_lock(mutex_, hardware_mutex_name, table_name, scan_patience_ms)) return false;
  bool fresh = false;
  if (!mapping_.valid()) {
    const sync::status made =
        mapping_.create(hardware_mapping_name, hardware_records * sizeof(hardware_entry));
    if (!sync::succeeded(made) ||
        mapping_.size() < hardware_records * sizeof(hardware_entry)) {
      mapping_.close();
      mutex_.release();
      return false;
    }
    fresh = made == sync::status::ok;
  }
  auto* table = static_cast<hardware_entry*>(mapping_.data());
  if (fresh) {
    // Unused records then read as address 0xFFFFFFFF, the mark that ends the count below.
    std::memset(table, 0xFF, hardware_records * sizeof(hardware_entry));
    int n = 0;
    for (int a = 0; a < bus.adapters && n < hardware_records; ++a) {
      for (int t = 0; t < bus.targets && n < hardware_records; ++t) {
        for (int l = 0; l < bus.luns && n < hardware_records; ++l) {
          uint8_t inquiry[hardware_inquiry_size] = {};
          // The first LUN without an answer ends its target; later LUNs are not asked.
          if (!ask(make_scsi_address(a, t, l), inquiry)) break;
          set_entry_address(table[n], make_scsi_address(a, t, l, inquiry[0] & 0x0F));
          std::memcpy(table[n].inquiry, inquiry, sizeof inquiry);
          ++n;
        }
      }
    }
  }
  count_ = 0;
  while (count_ < hardware_records && entry_address(table[count_]) != 0xFFFFFFFF) ++count_;
  mutex_.release();
  return true;
}

void hardware_table::close() {
  if (have_mutex_) {
    // The mapping is closed even when the lock was not obtained; `held` just decides whether to
    // release it.
    const bool held = take_table_lock(mutex_, hardware_mutex_name, table_name, scan_patience_ms);
    mapping_.close();
    if (held) mutex_.release();
  }
  mapping_.close();
  mutex_.close();
  have_mutex_ = false;
  count_ = 0;
}

}  // namespace qr
