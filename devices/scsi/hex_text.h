#pragma once
// Mode-select bytes as an editor shows and takes them: lower-case pairs of hexadecimal digits
// separated by one blank. Unlike the table files' reader (hex_to_bytes), the editor's reader
// refuses a text holding anything but digits and blanks, so a typing slip empties the mode
// rather than storing bytes nobody meant.

#include <cstdint>
#include <string>
#include <vector>

namespace qr {

// Blanks between bytes are optional: one digit, or two when a second follows, make a byte.
// Empty when the text holds any other character; at most `maximum` bytes.
std::vector<uint8_t> parse_hex_bytes(const std::string& text, size_t maximum);

// "%02x" for the first byte and " %02x" for each next, stopping once the text has reached
// `size` - 3 characters (the room a "%02x " and a terminator need in a buffer of `size`).
std::string format_hex_bytes(const std::vector<uint8_t>& bytes, size_t size);

}  // namespace qr
