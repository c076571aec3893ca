#pragma once
// detect_format: classifies a tape from its first three blocks (format_code) and, for sets
// this system reads, delivers a set header block describing the set.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "devices/legacy/detect_result.h"
#include "devices/legacy/format_probes.h"
#include "devices/legacy/tape_block_source.h"

namespace qr::legacy {

struct detect_settings {
  int32_t read_length = 0;     // the probe length; 65536 when below 1
  bool keep_position = false;  // probe where the tape stands and step back afterwards
  bool partitions = false;     // the drive has partitions: probe partition 0
};

// Probes the tape. Null when the tape could not be rewound; else the result, format_unknown
// when nothing matched or nothing could be read. `header` receives the set header block of
// a current or legacy set.
std::optional<detect_result> detect_format(tape_block_source& source,
                                           const detect_settings& settings, header_out& header);

}  // namespace qr::legacy
