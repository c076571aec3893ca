#pragma once
// The digit writer and reader of the date and time texts.

#include <cstdint>

namespace qr {

// Writes the last n decimal digits of value, zero-padded, at position and returns the position
// after them; with drop_trailing_zeros, the position after the last non-zero digit instead
// (position itself when all are zero). The caller provides room for n characters; no NUL.
char* put_digits(char* position, uint64_t value, int n, bool drop_trailing_zeros);

// Reads a number from NUL-terminated text: notes a '-' at the cursor when allow_sign is set,
// skips any non-digits, reads at most n digits (n is capped at 18), and with scale multiplies
// by 10 for every digit short of n (".5" read with n = 9 gives 500,000,000). The cursor moves
// past what was read and never past the terminator. Returns the value, negative after a noted
// '-'.
int64_t take_digits(const char*& cursor, int n, bool allow_sign, bool scale);

}  // namespace qr
