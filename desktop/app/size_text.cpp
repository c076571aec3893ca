/*
 * Converts byte counts to short size texts and back. FormatSizeText picks the unit by size,
 * list_size_text stays with grouped kilobytes, and ParseSizeText reads either form.
 */
#include "desktop/app/size_text.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace qr::desktop {
namespace {

constexpr int64_t largest_kilobytes = 996147;
constexpr int64_t largest_megabytes = 1020054732;
constexpr float per_mebibyte = 1.0f / 1048576.0f;
constexpr float per_gibibyte = 1.0f / 1073741824.0f;

}  // namespace

std::string FormatSizeText(int64_t bytes) {
  char text[64];
  if (bytes > largest_megabytes) {
    std::snprintf(text, sizeof text, "%.2fGB", double(float(bytes) * per_gibibyte));
  } else if (bytes > largest_kilobytes) {
    std::snprintf(text, sizeof text, "%.2fMB", double(float(bytes) * per_mebibyte));
  } else {
    // The division drops the fraction: 1023 bytes read 0KB, and -2048 read -2KB.
    std::snprintf(text, sizeof text, "%dKB", int32_t(uint32_t(uint64_t(bytes))) / 1024);
  }
  return text;
}

// bytes / 1024 + 1 is (bytes + 1024) / 1024 without the overflow near the top of the range.
uint64_t list_kilobytes(uint64_t bytes) { return bytes == 0 ? 0 : bytes / 1024 + 1; }

std::string list_size_text(uint64_t bytes) {
  std::string digits = std::to_string(list_kilobytes(bytes));
  // Commas go in from the right: "1234567" gets one at 4, then at 1, giving "1,234,567". The index
  // is signed because "12" starts at -1, which must end the loop.
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), ",");
  return digits + "KB";
}

double ParseSizeText(std::string_view text) {
  std::string digits;
  for (const char c : text)
    if (c != ',') digits += c;
  // atof stops at the unit, so "1,235KB" gives 1235; a text without a leading number gives 0.
  const double value = std::atof(digits.c_str());
  if (digits.find("KB") != std::string::npos) return value;
  if (digits.find("MB") != std::string::npos) return value * 1048576.0;
  if (digits.find("GB") != std::string::npos) return value * 1073741824.0;
  return value;
}

}  // namespace qr::desktop
