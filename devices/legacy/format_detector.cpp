/*
 * Probes a tape by reading three blocks directly and passing them to classify_blocks, which names
 * the format and fills in the details. Unless keep_position is set, the tape is rewound before and
 * after probing. An empty optional means the first rewind failed; a tape whose first block cannot
 * be read gives format_unknown instead.
 */
#include "devices/legacy/format_detector.h"

#include <algorithm>
#include <vector>

#include "devices/legacy/legacy_codes.h"

namespace qr::legacy {
namespace {

constexpr int32_t default_probe = 65536;
constexpr int probe_count = 3;

}  // namespace

std::optional<detect_result> detect_format(tape_block_source& source,
                                           const detect_settings& settings, header_out& header) {
  const uint32_t probe = uint32_t(settings.read_length < 1 ? default_probe : settings.read_length);
  header.length = 0;
  if (!settings.keep_position) {
    if (!source.rewind()) return std::nullopt;
    if (settings.partitions && !source.select_first_partition()) source.select_first_partition();
  }

  std::vector<uint8_t> buffers[probe_count];
  probe_blocks blocks;
  detect_result result;
  for (int i = 0; i < probe_count; ++i) {
    buffers[i].assign(probe, 0);
    uint32_t length = 0;
    // A failed read counts as an empty block, and probing goes on with the next one.
    if (source.read_direct(buffers[i].data(), probe, length) != block_ok) length = 0;
    blocks.data[i] = buffers[i].data();
    // The cut keeps the reported length within the probe buffer.
    blocks.length[i] = std::min(length, probe);
    result.largest_block = std::max(result.largest_block, blocks.length[i]);
  }

  result.format = format_unknown;
  if (blocks.length[0] == 0) return result;
  result.format = classify_blocks(blocks, result, header);
  if (settings.keep_position) {
    source.space_blocks(-probe_count);
  } else {
    source.rewind();
  }
  return result;
}

}  // namespace qr::legacy
