#pragma once
// The request block a SCSI device object owns and reuses for every command: the fields of
// the host-adapter manager's execute-command request that the device layer reads and
// writes. It never leaves the process, so it is a plain struct, not a byte layout.

#include <array>
#include <cstdint>

namespace qr {

// Flags.
inline constexpr uint8_t request_data_in = 0x08;
inline constexpr uint8_t request_data_out = 0x10;

// The sense length every command asks for.
inline constexpr uint8_t request_sense_length = 14;

struct scsi_request {
  uint8_t command = 2;         // always "execute SCSI command"
  uint8_t status = 0;          // a qr::scsi::request_status
  uint8_t adapter = 0;
  uint8_t flags = 0;
  uint32_t data_length = 0;
  uint8_t* data = nullptr;     // the caller's buffer
  uint8_t sense_length = request_sense_length;
  uint8_t cdb_length = 6;
  uint8_t adapter_status = 0;  // a qr::scsi::adapter_status
  uint8_t target_status = 0;   // a qr::scsi::target_status
  uint8_t target = 0;
  uint8_t lun = 0;
  std::array<uint8_t, 16> cdb{};
  std::array<uint8_t, 16> sense{};
  uint32_t moved = 0;          // data bytes the transport reports actually transferred
};

}  // namespace qr
