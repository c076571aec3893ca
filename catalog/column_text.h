#pragma once
// Texts and numbers on their way into and out of fixed-width columns and record regions.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qr::catalog {

// The longest beginning of `text` that fits `width` bytes without cutting a UTF-8 sequence.
std::string_view fit_column(std::string_view text, size_t width);
// `text` without its trailing blanks.
std::string_view trim_trailing_blanks(std::string_view text);

// 0 when every character is a decimal digit (an empty text passes), -1 otherwise; the field
// checks of the job rows test dates with it.
int IsAllDigits(std::string_view text);

// Whether `value` can be written as decimal text in `width` characters (a minus sign counts).
bool fits_width(int64_t value, int width);
// The value nearest to `value` that fits `width` characters: 10^width - 1 at most, and at
// least -(10^(width - 1) - 1).
int64_t clamp_to_width(int64_t value, int width);

// A record's text region: its bytes up to the first NUL, or the whole region when it has none
// (a text that fills its region carries no terminator).
template <size_t N>
std::string_view record_text(const char (&region)[N]) {
  return {region, ::strnlen(region, N)};
}

// Fills a record's text region with as much of `text` as fits `limit` bytes (at most the
// region), without cutting a UTF-8 sequence; the rest of the region is zero, so a text
// shorter than the region is terminated.
void put_record_text(char* region, size_t size, std::string_view text, size_t limit);
template <size_t N>
void put_record_text(char (&region)[N], std::string_view text, size_t limit = N) {
  put_record_text(region, N, text, limit);
}

}  // namespace qr::catalog
