#pragma once
// The format probes: each looks at the first blocks of a tape and, when it recognises its
// format, fills the detector's result (and, for sets this system can read, a set header).

#include <cstddef>
#include <cstdint>

#include "devices/legacy/detect_result.h"

namespace qr::legacy {

struct probe_blocks {
  const uint8_t* data[3] = {};
  uint32_t length[3] = {};
};

// Where a probe puts the set header block it builds or finds: `room` bytes at `data` (none
// when null); `length` becomes the bytes written.
struct header_out {
  uint8_t* data = nullptr;
  size_t room = 0;
  size_t length = 0;
};

// Asks the probes in order (current format, legacy tagged, tar, cpio, ANSI labels, counting
// pattern) and returns the format code of the first that accepts, format_unknown when none.
int32_t classify_blocks(const probe_blocks& blocks, detect_result& result, header_out& header);

bool probe_current(const uint8_t* block, uint32_t length, detect_result& result,
                   header_out& header);
bool probe_legacy(const uint8_t* block, uint32_t length, detect_result& result, header_out& header);
// format_tar, format_tar_swapped or -1.
int32_t probe_tar(const uint8_t* block, uint32_t length, detect_result& result);
// format_cpio_binary, format_cpio_ascii or -1.
int32_t probe_cpio(const uint8_t* block, uint32_t length, detect_result& result);
// format_ansi_ebcdic, format_ansi_ascii or -1.
int32_t probe_ansi(const probe_blocks& blocks, detect_result& result);
bool probe_counting(const uint8_t* block, uint32_t length);

}  // namespace qr::legacy
