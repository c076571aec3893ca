#pragma once
// Column values inside a row image. Character columns are blank-padded and cut to their width;
// numbers are right-aligned decimal text (negative numbers with a leading minus, blanks for a
// number never set, which reads as 0); memo columns hold a block number as right-aligned
// decimal text, blanks for an empty memo. Readers accept the leading or trailing blanks and
// NUL padding that other writers leave.

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/xbase/field_def.h"

namespace qr::xbase {

inline std::string_view field_bytes(const field_info& f, std::span<const uint8_t> row) {
  return {reinterpret_cast<const char*>(row.data()) + f.offset, f.length};
}

// Writes text into a character (or other text) column, cut to the width and blank-padded.
void put_text(const field_info& f, std::span<uint8_t> row, std::string_view text);

// Numbers as stored text: code::success, or code::err_field_value for text that is not a
// number. Blank text is 0. parse_integer drops a fraction (toward zero).
int parse_number(std::string_view text, double& out);
int parse_integer(std::string_view text, int64_t& out);
// Writes the digits of a whole number, with a minus sign when `negative`, so that they end
// just before `end`; returns where they start. Room for 21 characters is enough.
char* put_whole_digits(char* end, uint64_t magnitude, bool negative);

// Writes a number into a numeric column with the column's decimals: code::success,
// code::err_overflow when it does not fit the width (the row is left unchanged), or
// code::err_field_value for a value that is not finite.
int put_number(const field_info& f, std::span<uint8_t> row, double value);
int put_integer(const field_info& f, std::span<uint8_t> row, int64_t value);
// The same from decimal text, digit for digit (no detour through a binary number, so that
// every digit of a 20-digit column is kept); a longer fraction is rounded half away from
// zero. Blank text blanks the column. code::err_field_value for text that is not a number.
int put_number_text(const field_info& f, std::span<uint8_t> row, std::string_view text);

// The first memo block a memo column refers to (0 for none): code::success or
// code::err_corrupt for a reference that is not a block number.
int get_memo_block(const field_info& f, std::span<const uint8_t> row, uint32_t& block);
void put_memo_block(const field_info& f, std::span<uint8_t> row, uint32_t block);

}  // namespace qr::xbase
