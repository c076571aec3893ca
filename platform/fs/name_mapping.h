#pragma once
// The reversible mapping between a Linux file name (bytes) and a Windows file name (UTF-16).
//
// Linux to Windows: the bytes are read as UTF-8. A character Windows forbids in names (the
// control characters U+0001..U+001F and \ : * ? " < > |) becomes U+F000 plus the character,
// as Cygwin and Samba map them. A byte that does not belong to a well-formed UTF-8 character
// becomes U+DC00 plus the byte (U+DC80..U+DCFF: such bytes are always 0x80 or above). A
// well-formed character that would read back as one of the forms above (U+F000 plus a
// forbidden character) is written as its bytes the same way, so that no two Linux names give
// the same Windows name.
//
// Windows to Linux undoes both forms exactly; every other unit is written as UTF-8 (a lone
// surrogate outside U+DC80..U+DCFF in the generalized 3-byte form). So every Linux name
// survives Linux -> Windows -> Linux byte for byte. A Windows name survives the other way
// round unless it holds the reserved forms themselves.
//
// These work on single names; '/' never occurs in a Linux name and '\' in a Windows name is
// a separator, which callers split off first.

#include <string>
#include <string_view>

namespace qr::fs {

std::u16string windows_name(std::string_view linux_name);
std::string linux_name(std::u16string_view windows_name);

// True for the characters Windows forbids in a name (NUL excluded: no name holds it).
bool is_forbidden_in_windows_name(char32_t ch);

// UTF-16 text as UTF-8 (lone surrogates in the generalized 3-byte form), and UTF-8 as
// UTF-16: well-formed characters, the 3-byte form of a lone surrogate as that unit, each
// other ill-formed byte as U+FFFD. So from_utf8(to_utf8(x)) is x for every UTF-16 text, and a
// Windows path held as UTF-8 (a name with undecodable bytes among them) opens the same file.
std::string to_utf8(std::u16string_view text);
std::u16string from_utf8(std::string_view text);

}  // namespace qr::fs
