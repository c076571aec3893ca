#pragma once
// Plain functions on NUL-terminated UTF-16 text. Comparisons return the difference of the
// first unequal units taken as unsigned 16-bit values (negative, zero or positive); the
// case-blind forms lower-case only units below 128.

#include <cstddef>

namespace qr {

size_t wtext_len(const char16_t* text);
char16_t* wtext_copy(char16_t* dst, const char16_t* src);  // with the terminator; returns dst
const char16_t* wtext_chr(const char16_t* text, char16_t ch);  // null when absent
int wtext_cmp(const char16_t* a, const char16_t* b);
int wtext_icmp(const char16_t* a, const char16_t* b);
// At most n units, stopping early at the end of a; 0 when n is 0.
int wtext_ncompare(const char16_t* a, const char16_t* b, size_t n, bool ignore_case);
int wtext_ncmp(const char16_t* a, const char16_t* b, size_t n);

// The unit lower-cased when it is an ASCII capital, else unchanged.
inline char16_t ascii_lower(char16_t u) { return (u >= 'A' && u <= 'Z') ? char16_t(u + 32) : u; }

}  // namespace qr
