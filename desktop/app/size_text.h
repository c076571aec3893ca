#pragma once
// The byte counts shown in the desktop's lists and labels, and the reverse. Any thread may
// call these.
//
// Whole kilobytes up to 996147 bytes (and for every negative count), then two decimals of MB
// up to 1020054732 bytes, then of GB: the switch points lie at 0.95 of a mebibyte and of a
// gibibyte, so 996147 bytes read 972KB and 996148 bytes 0.95MB. The decimals come from single
// precision, as they always have.

#include <cstdint>
#include <string>
#include <string_view>

namespace qr::desktop {

std::string FormatSizeText(int64_t bytes);

// A file's size in the file lists: whole kilobytes rounded up (0 only for an empty file), the
// thousands grouped by ",", with the unit as FormatSizeText writes it: "1,235KB".
uint64_t list_kilobytes(uint64_t bytes);
std::string list_size_text(uint64_t bytes);

// The number of bytes a size text stands for: commas dropped, the leading number scaled by
// "MB" or "GB" (a "KB" text is taken as it stands, unscaled, as the lists expect).
double ParseSizeText(std::string_view text);

}  // namespace qr::desktop
