#pragma once
// CD-ROM mode 1 sectors as a raw write carries them: 2352 bytes of
//   12 sync bytes (00h, ten FFh, 00h); header: minutes, seconds, frames in BCD and mode 1;
//   2048 bytes of user data; EDC (CRC-32, polynomial 8001801Bh reflected, over bytes 0-2063,
//   little-endian); 8 zero bytes; the P and Q parity of the CD's Reed-Solomon product code
//   (172 and 104 bytes, over bytes 12-2075 and 12-2247).
// In raw mode the drive writes exactly what it gets, so the host frames every data block.
#include <cstddef>
#include <cstdint>

namespace qr::disc {

inline constexpr size_t cd_sector_size = 2352;
inline constexpr size_t cd_user_size = 2048;
inline constexpr size_t cd_sector_header = 12;  // where the header starts
inline constexpr size_t cd_sector_user = 16;    // where the user data starts
inline constexpr size_t cd_sector_edc = 2064;
inline constexpr size_t cd_sector_p_parity = 2076;
inline constexpr size_t cd_sector_q_parity = 2248;

// Frames 2048 bytes of user data as the mode 1 sector of the block at `address` (its header
// time is address + 150 frames).
void frame_mode1_sector(int32_t address, const uint8_t* user, uint8_t* sector);
// The EDC of `length` bytes.
uint32_t cd_sector_edc_of(const uint8_t* data, size_t length);

}  // namespace qr::disc
