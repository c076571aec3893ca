#pragma once
// Single registry values in the text forms the settings store (keylist.h) keeps them in.
//
// A registry path begins with one of "HKEY_LOCAL_MACHINE\", "HKLM\", "HKEY_CURRENT_USER\",
// "HKCU\", "HKEY_CLASSES_ROOT\" or "HKCR\" (exact case); the key path is the rest.
//
// Value texts: a string value is its text; a binary value is "hex:" followed by a blank and
// two upper-case hexadecimal digits per byte ("hex: 0A FF"); a 32-bit number is "dword:" and
// eight hexadecimal digits ("dword:0000000a"), the form writing takes back, so that reading a
// key and writing it again changes no value; other types read as the empty text. The default
// value of a key is named "@" (an empty or null name means it too).
//
// These functions keep no process-wide buffers: any thread may call them.

#include <optional>
#include <string>

#include "foundation/unistr.h"

namespace qr {

// True when the name begins with one of the six prefixes.
bool is_registry_path(const unistr& name);
// True when the text begins with the prefix (a text equal to it counts).
bool starts_with(const char* text, const char* prefix);

// The name of the value at `index` of the key ("@" for the default value), or nothing when
// the index is past the end or the key cannot be opened.
std::optional<std::string> registry_value_name(int index, const unistr& key_path);
// The value's text, whole; empty when the key or value is missing or of another type.
// `found` (when not null) becomes 1 when the key could be opened, else 0.
unistr registry_read_value(const unistr& key_path, const char* value_name, int* found = nullptr);
// Creates or opens the key and writes the value: "hex:..." (any case) as binary, "dword:..."
// (any case, the number in hexadecimal with or without "0x") as a 32-bit number, any other
// text as a string. Results: result_done, or result_failed when the key cannot be created or
// the write fails.
//
// In a "hex:" list, bytes are runs of hexadecimal digits (the low 8 bits of each run's value)
// separated by blanks and single commas; any other character ends the list.
int registry_write_value(const unistr& key_path, const char* value_name, const unistr& text);

}  // namespace qr
