#pragma once
// The 32-bit SCSI address word every SCSI object, drive table, reservation and trace uses:
// LUN in bits 0-7, target in bits 8-15, adapter in bits 16-23; the hardware device table
// also keeps the device type in bits 24-27.

#include <cstdint>
#include <string>

namespace qr {

using scsi_address = uint32_t;

inline constexpr scsi_address no_scsi_address = 0xFFFFFFFF;

inline constexpr scsi_address make_scsi_address(int adapter, int target, int lun, int type = 0) {
  return scsi_address((type & 0x0F) << 24 | (adapter & 0xFF) << 16 | (target & 0xFF) << 8 |
                      (lun & 0xFF));
}
inline constexpr int adapter_of(scsi_address a) { return int(a >> 16 & 0xFF); }
inline constexpr int target_of(scsi_address a) { return int(a >> 8 & 0xFF); }
inline constexpr int lun_of(scsi_address a) { return int(a & 0xFF); }
inline constexpr int type_of(scsi_address a) { return int(a >> 24 & 0x0F); }
// Adapter, target and LUN alone (the reservation table's device word).
inline constexpr scsi_address device_part(scsi_address a) { return a & 0xFFFFFF; }

// "[aa.tt.ll]" as traces print an address.
std::string address_text(scsi_address a);

}  // namespace qr
