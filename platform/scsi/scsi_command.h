#pragma once
// One SCSI command as the transport executes it, and what comes back.
//
// The caller owns the data buffer; it must stay valid for the call. Transfers are at most
// max_transfer bytes: longer ones are refused without reaching the device, because the
// generic SCSI driver splits nothing and older adapters take no more.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/scsi/scsi_status.h"

namespace qr::scsi {

inline constexpr size_t max_transfer = 65536;
inline constexpr size_t max_cdb = 16;
inline constexpr size_t fixed_sense_size = 18;

// "No time-out": a command that may take as long as a tape takes to rewind or erase, but not
// for ever, so a dead device cannot hang a job thread: four hours.
inline constexpr uint32_t no_timeout_ms = 4u * 3600u * 1000u;

enum class direction : uint8_t { none, in, out };

struct command {
  std::array<uint8_t, max_cdb> cdb{};
  uint8_t cdb_length = 6;
  direction dir = direction::none;
  uint8_t* data = nullptr;   // read into for direction::in, written from for direction::out
  size_t length = 0;
  uint32_t timeout_ms = no_timeout_ms;
};

// Fixed-format sense data (response code 70h/71h), whatever format the device answered in.
using fixed_sense = std::array<uint8_t, fixed_sense_size>;

struct outcome {
  uint8_t request = request_pending;  // a request_status
  uint8_t adapter = adapter_ok;        // an adapter_status
  uint8_t target = target_good;        // a target_status
  fixed_sense sense{};                 // meaningful with target_check_condition
  int32_t residual = 0;                // bytes requested but not transferred
  int system_error = 0;                // errno when request == request_transport_failed
};

}  // namespace qr::scsi
