#pragma once
// The catalogue number (MCN, 13 digits, one per disc) and the ISRC (12 characters, one per
// track) as the Q channel carries them: each packed into 8 bytes (Q1-Q8 of a sub-channel
// entry). MCN: the digits as nibbles, byte 6 holding the 13th in its high nibble, byte 7 zero.
// ISRC: the five leading characters as 6-bit codes in the first 30 bits, then the 7 digits as
// nibbles.
#include <array>
#include <cstdint>
#include <string>

namespace qr::disc {

using packed_code = std::array<uint8_t, 8>;

inline constexpr size_t mcn_length = 13;
inline constexpr size_t isrc_length = 12;

// Exactly 13 characters, all digits.
bool mcn_text_valid(const std::string& text);
// Exactly 12 characters: 5 letters or digits, then 7 digits.
bool isrc_text_valid(const std::string& text);

// Only the low nibble of each of the 13 characters (or digit values) is used.
packed_code pack_mcn(const uint8_t* digits);
std::string unpack_mcn(const uint8_t* packed);

// The 6-bit code of an ISRC character: digits 0-9, letters 17-42 in either case, else 0.
uint8_t isrc_code(char c);
// Codes 0-9 give digits, 17-42 letters, any other the zero character.
char isrc_char(uint8_t code);
packed_code pack_isrc(const char* text);
std::string unpack_isrc(const uint8_t* packed);

}  // namespace qr::disc
