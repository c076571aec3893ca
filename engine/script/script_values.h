#pragma once
// Reading a job script's values: attribute texts and the decimal numbers in them.
//
// The XML reader hands attribute values over byte by byte (a byte 80-FF becomes the unit
// FF80-FFFF). The script's writer wrote them in UTF-8, so the bytes are put back together
// before use: a set name, a password or a mail address with letters outside ASCII arrives as
// it was written.

#include <cstdint>
#include <string>

#include "foundation/unistr.h"
#include "foundation/xml_node.h"

namespace qr::engine {

// The attribute's value as the script's bytes (UTF-8); empty when the attribute is missing.
std::string attribute_bytes(xml_node& node, const char* name);
// The same value as text.
unistr attribute_text(xml_node& node, const char* name);

// Decodes the XML references ("&amp;", "&#233;") of every attribute value and element text
// under `root`, once, right after the script is loaded. A lone "&" that starts none stays as
// written: scripts that wrote it bare always meant it so.
void decode_script_references(xml_node* root);

// Decimal conversions as the C library's: leading blanks, a sign, then digits; 0 when there
// are none. Values beyond the type's range are clamped rather than overflowing.
int decimal_int(const std::string& text);
int64_t decimal_int64(const std::string& text);
// Negative values give 0.
uint32_t decimal_uint32(const std::string& text);

// The text up to and including its first "://"; its first two characters when it has none.
std::string scheme_part(const std::string& text);

}  // namespace qr::engine
