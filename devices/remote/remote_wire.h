#pragma once
// The bytes of the device-server protocol: tags, the greeting and the bounds the client holds
// a server's answers to. Every integer is 4 bytes, little-endian, signed; a tag is three
// letters and a NUL; there is no other framing.

#include <cstdint>

namespace qr::dev::wire {

inline constexpr int tag_size = 4;
inline constexpr int int_size = 4;
inline constexpr int greeting_size = 8;

inline constexpr char client_greeting[] = "VED_ROUQ";  // sent without its NUL
inline constexpr char server_greeting[] = "QUOR_DEV";  // expected without a NUL
inline constexpr int32_t greeting_version = 1;

inline constexpr char tag_open[] = "OPN";
inline constexpr char tag_close[] = "CLS";
inline constexpr char tag_end_of_tape[] = "EOT";
inline constexpr char tag_write_data[] = "WR_";
inline constexpr char tag_write_control[] = "WRc";
inline constexpr char tag_read_data[] = "RD_";
inline constexpr char tag_read_control[] = "RDc";
inline constexpr char tag_blast[] = "RD!";      // client: stream reads; server: one streamed read
inline constexpr char tag_blast_end[] = "RD$";  // server: the last streamed read

// Bodies go through the flow in pieces of at most this many bytes.
inline constexpr int piece_size = 512;

// The lowest count an answer may carry: -1 is the server's "nothing done" (a write that makes
// the job stop, a read that failed); anything below is a broken peer.
inline constexpr int32_t least_count = -1;

void put_int(uint8_t* out, int32_t value);
int32_t get_int(const uint8_t* in);

}  // namespace qr::dev::wire
