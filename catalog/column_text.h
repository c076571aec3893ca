#pragma once
// Texts on their way into and out of fixed-width columns and record regions.

#include <cstddef>
#include <string_view>

namespace qr::catalog {

// The longest beginning of `text` that fits `width` bytes without cutting a UTF-8 sequence.
std::string_view fit_column(std::string_view text, size_t width);
// `text` without its trailing blanks.
std::string_view trim_trailing_blanks(std::string_view text);

// 0 when every character is a decimal digit (an empty text passes), -1 otherwise; the field
// checks of the job rows test dates with it.
int IsAllDigits(const char* text);

}  // namespace qr::catalog
