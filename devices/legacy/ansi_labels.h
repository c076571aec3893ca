#pragma once
// ANSI standard tape labels (80 bytes at the start of a block): VOL1, HDR1/EOF1, HDR2/EOF2,
// in ASCII or, on IBM-style tapes, in EBCDIC.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qr::legacy {

inline constexpr size_t ansi_label_size = 80;

struct ansi_labels {
  bool ebcdic = false;
  bool volume = false;  // VOL1 seen
  bool header = false;  // HDR1 seen
  std::string volume_id, owner, file_id;
  int64_t creation = 0, expiration = 0;
  int32_t block_length = 0, record_length = 0;
  char record_format = 0;
};

// Reads the labels at the start of up to three probe blocks (`lengths[i]` bytes each). True
// when the blocks are ANSI-labelled: the first two hold 80 bytes or more, the first starts
// with "VOL" in ASCII or EBCDIC, and both VOL1 and HDR1 are present.
bool read_ansi_labels(const uint8_t* const blocks[3], const uint32_t lengths[3],
                      ansi_labels& labels);

// A label date: a blank (1900s) or a digit c (2000 + 100 c), two year digits, three day
// digits. 0 for a blank, zero or malformed date; else the local midnight of that day.
int64_t ansi_date(const char* field);

}  // namespace qr::legacy
