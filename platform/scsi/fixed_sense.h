#pragma once
// Sense data in the one format the device layer reads: fixed format (response code 70h
// current, 71h deferred). Devices that answer in descriptor format (72h/73h) are converted:
// key, ASC and ASCQ move across, the information descriptor fills the information field (and
// the valid bit) when it fits in 32 bits, and the stream-commands descriptor gives the
// filemark, end-of-medium and incorrect-length bits.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/scsi/scsi_command.h"

namespace qr::scsi {

// `raw` as the device returned it (any length); an all-zero result when it holds no sense.
fixed_sense normalise_sense(std::span<const uint8_t> raw);

// Builds a current fixed-format sense: key with the stream bits `flags` (sense_filemark,
// sense_end_of_medium, sense_incorrect_length), ASC, ASCQ, and the information field with
// the valid bit when `info_valid`.
fixed_sense make_sense(uint8_t key, uint8_t asc, uint8_t ascq, uint8_t flags = 0,
                       bool info_valid = false, int32_t info = 0);

inline uint8_t sense_key_of(const fixed_sense& s) { return s[2] & 0x0F; }
inline uint8_t sense_asc_of(const fixed_sense& s) { return s[12]; }
inline uint8_t sense_ascq_of(const fixed_sense& s) { return s[13]; }

}  // namespace qr::scsi
