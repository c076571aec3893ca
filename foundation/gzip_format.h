#pragma once
// The gzip member layout (RFC 1952) as this system writes it, around raw deflate data
// (RFC 1951):
//   10 bytes  header 1F 8B 08 00 00000000 00 03: magic, method deflate, no flags, time 0,
//             no extra flags, system Unix
//   any       raw deflate data: level 1, 32 KiB window, memory level 8, default strategy
//   4 bytes   CRC-32 of the uncompressed data, little-endian
//   4 bytes   length of the uncompressed data modulo 2^32, little-endian
// Readers also take members of other writers: any flags, with the optional extra field, name,
// comment and header CRC.

#include <cstddef>
#include <cstdint>

namespace qr {

inline constexpr size_t gzip_header_size = 10;
inline constexpr size_t gzip_trailer_size = 8;
inline constexpr uint8_t gzip_magic1 = 0x1F;
inline constexpr uint8_t gzip_magic2 = 0x8B;
inline constexpr uint8_t gzip_method_deflate = 8;
inline constexpr uint8_t gzip_os_unix = 3;
inline constexpr uint8_t gzip_written_header[gzip_header_size] = {
    gzip_magic1, gzip_magic2, gzip_method_deflate, 0, 0, 0, 0, 0, 0, gzip_os_unix};

// Flag bits of header byte 3.
inline constexpr uint8_t gzip_flag_header_crc = 0x02;
inline constexpr uint8_t gzip_flag_extra = 0x04;
inline constexpr uint8_t gzip_flag_name = 0x08;
inline constexpr uint8_t gzip_flag_comment = 0x10;
inline constexpr uint8_t gzip_flags_reserved = 0xE0;

// Deflate parameters (deflateInit2 arguments); a negative window means raw deflate.
inline constexpr int gzip_level = 1;
inline constexpr int gzip_raw_window_bits = -15;
inline constexpr int gzip_memory_level = 8;

}  // namespace qr
