#pragma once
// legacy_payload: the payload bytes of a legacy set's data blocks, taken from buffered
// reading, deciphered when the set is enciphered and expanded when it is compressed.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices/legacy/legacy_decompress.h"
#include "devices/legacy/tape_block_source.h"
#include "devices/legacy/tape_cipher.h"

namespace qr::legacy {

class legacy_payload {
 public:
  static constexpr uint32_t block_request = 32768;

  legacy_payload(tape_block_source& source, const tape_cipher& cipher);

  // A new volume (or set): no block held, end flag clear.
  void reset(bool compressed);
  // Fills `out` with up to `room` payload bytes. read_ok with `produced` bytes (fewer at the
  // end of the tape file), read_end at the end of the tape file with nothing produced,
  // read_failed on a malformed block or a source failure, or the source's own result.
  int fetch(uint8_t* out, size_t room, size_t& produced);

 private:
  // Takes the next block: block_ok, read_failed for a malformed one, or the source's result.
  int next_block();

  tape_block_source& source_;
  const tape_cipher& cipher_;
  bool compressed_ = false;
  bool ended_ = false;
  std::vector<uint8_t> block_;
  const uint8_t* input_ = nullptr;
  size_t input_left_ = 0;
  legacy_decoder decoder_;
};

}  // namespace qr::legacy
