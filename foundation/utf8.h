#pragma once
// One-character UTF-8 codec between UTF-16 units and bytes.
//
// Characters beyond U+FFFF are written as standard 4-byte sequences, so names built here
// match the real names of files on Linux. Decoding also accepts the older form in which each
// half of a surrogate pair was written as its own 3-byte sequence: both forms give the same
// UTF-16 units.

#include <cstddef>
#include <string>

namespace qr {

// The longest sequence utf8_decode_char reads and utf8_encode_pair writes.
inline constexpr int utf8_max_bytes = 6;

struct utf8_decoded {
  int bytes = 0;             // bytes used (0 only at the terminator)
  int units = 0;             // UTF-16 units produced: 1, or 2 for a surrogate pair
  char16_t unit[2] = {0, 0};
};

// Decodes the sequence at `bytes`. The lead byte selects its length (2 to 6 bytes); following
// bytes are taken as they come, without testing their pattern. A value beyond U+FFFF from a
// 4-byte sequence becomes a surrogate pair; other values are cut to 16 bits. Any other byte
// stands for the unit of the same value. Never reads past a NUL: a sequence cut off by the
// end of the text yields U+FFFD and the bytes before the NUL.
utf8_decoded utf8_decode_char(const char* bytes);

// The length of the sequence a lead byte opens (2 to 6), or 1 for any byte that opens none;
// the same rule utf8_decode_char follows.
int utf8_sequence_length(char lead);

// Encodes one UTF-16 unit into `out` (room for 3 bytes); returns the bytes written (1 to 3).
int utf8_encode_char(char16_t unit, char* out);

// Encodes a surrogate pair as one 4-byte sequence into `out`; returns 4.
int utf8_encode_pair(char16_t high, char16_t low, char* out);

inline bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Makes each half of a surrogate pair that stands alone (how a name's bytes that are not
// UTF-8 travel) U+FFFD, for texts that must be valid Unicode; pairs stay.
void replace_lone_surrogates(std::u16string& units);

// Encodes `count` UTF-16 units into `out`, pairing surrogates into 4-byte sequences and
// encoding lone halves on their own; `out` has room for 3 * count bytes. Returns the bytes
// written (no terminator).
size_t utf8_encode_units(const char16_t* units, size_t count, char* out);

}  // namespace qr
