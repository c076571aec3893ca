#pragma once
// detect_result: what the format detector learned about a tape (456 bytes, zero-filled).

#include <cstddef>
#include <cstdint>

namespace qr::legacy {

struct detect_result {
  int32_t format = 0;          // format_code
  char item_name[256] = {};    // archives: the first item; ANSI: the HDR1 file identifier
  uint32_t largest_block = 0;  // the largest block length read while probing
  uint64_t item_size = 0;      // archives
  int32_t creation_time = 0;   // seconds since 1970
  char set_name[64] = {};
  char volume_name[64] = {};
  int32_t block_length = 0;   // ANSI HDR2
  int32_t record_length = 0;  // ANSI HDR2
  uint32_t set_id = 0;
  int32_t media_sequence = 0;
  int32_t creation_date = 0;    // ANSI HDR1, seconds since 1970
  int32_t expiration_date = 0;  // ANSI HDR1, seconds since 1970
  char record_format = 0;       // ANSI HDR2
  uint8_t reserved[27] = {};
};
static_assert(sizeof(detect_result) == 456);

// Copies text into a fixed field, cut to fit and always terminated.
template <size_t N>
void set_field(char (&field)[N], const char* text, size_t length) {
  const size_t n = length < N - 1 ? length : N - 1;
  for (size_t i = 0; i < n; ++i) field[i] = text[i];
  for (size_t i = n; i < N; ++i) field[i] = 0;
}

}  // namespace qr::legacy
