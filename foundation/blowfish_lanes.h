#pragma once
// Sixteen Blowfish blocks side by side in the lanes of one 512-bit register, for processors
// that have AVX-512: each round's four table reads become four gathers, so sixteen blocks take
// about what five take one after another. The blocks are independent (enciphered data is not
// chained), so a run of them gives the same bytes whichever way it is worked through.

#include <cstddef>
#include <cstdint>

#include "foundation/blowfish_tables.h"

namespace qr {

inline constexpr size_t blowfish_lane_blocks = 16;
inline constexpr size_t blowfish_lane_bytes = blowfish_lane_blocks * 8;

// True when this processor runs the functions below.
bool blowfish_lanes_available();

// 128 bytes from `in` to `out` (which may be `in`), each 8-byte block as blowfish::encrypt or
// blowfish::decrypt treats it, with the key schedule `p` and `s`.
void blowfish_encipher_lanes(const uint32_t (&p)[blowfish_p_words],
                             const uint32_t (&s)[blowfish_s_boxes][blowfish_s_words],
                             const uint8_t* in, uint8_t* out);
void blowfish_decipher_lanes(const uint32_t (&p)[blowfish_p_words],
                             const uint32_t (&s)[blowfish_s_boxes][blowfish_s_words],
                             const uint8_t* in, uint8_t* out);

}  // namespace qr
