/*
 * Presents the data blocks of a volume as one run of payload bytes. fetch() calls next_block()
 * whenever the held input is used up; next_block() reads a block, deciphers it in place and points
 * input_ at its payload. fetch() then copies or expands from there, keeping any rest for the next
 * call. reset() must come before the first fetch of each volume.
 */
#include "devices/legacy/legacy_payload.h"

#include <algorithm>
#include <cstring>

#include "devices/legacy/legacy_codes.h"
#include "devices/legacy/legacy_format.h"
#include "platform/xbase/byte_order.h"

namespace qr::legacy {

// The block buffer has room for deciphering a last partial 8-byte group in place.
legacy_payload::legacy_payload(tape_block_source& source, const tape_cipher& cipher)
    : source_(source), cipher_(cipher), block_(block_request + 8) {}

void legacy_payload::reset(bool compressed) {
  compressed_ = compressed;
  ended_ = false;
  input_ = nullptr;
  input_left_ = 0;
  decoder_.reset();
}

int legacy_payload::next_block() {
  uint32_t length = 0;
  const int result = source_.next_buffered(block_.data(), block_request, length);
  if (result != block_ok) return result;
  length = std::min(length, block_request);
  cipher_.decipher_block(block_.data(), length);
  if (!compressed_) {
    input_ = block_.data();
    input_left_ = length;
    return block_ok;
  }
  const auto stream =
      static_cast<int32_t>(xbase::load_le32(block_.data() + data_block::compressed_length));
  // The length is tested first, since the subtraction would wrap on a block shorter than 12 bytes.
  // A full block of 32768 allows a stream of up to 32756.
  if (length < data_block::stream || stream <= 0 || size_t(stream) > length - data_block::stream) {
    source_.log(1, "Invalid compressed format");
    return read_failed;
  }
  input_ = block_.data() + data_block::stream;
  input_left_ = size_t(stream);
  // Each block is compressed on its own, so no history carries over.
  decoder_.reset();
  return block_ok;
}

int legacy_payload::fetch(uint8_t* out, size_t room, size_t& produced) {
  produced = 0;
  if (ended_) return read_end;
  bool fetched_without_data = false;
  while (produced < room) {
    if (input_left_ == 0) {
      // A block that yielded no byte ends the fetch with an error, so a run of such blocks cannot
      // keep the loop going.
      if (fetched_without_data) {
        source_.log(1, "Read loop paranoia");
        return read_failed;
      }
      const int result = next_block();
      // The bytes already produced are delivered first; ended_ makes the next call report the end
      // without reading the source again.
      if (result == block_filemark && produced) {
        ended_ = true;
        return read_ok;
      }
      if (result != block_ok) return result == block_filemark ? read_end : result;
      fetched_without_data = true;
    }
    uint8_t* cursor = out + produced;
    size_t left = room - produced;
    if (compressed_) {
      // Bytes behind the end marker belong to no record: the block ends there.
      if (decoder_.run(input_, input_left_, cursor, left)) input_left_ = 0;
    } else {
      const size_t n = std::min(left, input_left_);
      std::memcpy(cursor, input_, n);
      input_ += n;
      input_left_ -= n;
      left -= n;
    }
    if (room - left > produced) fetched_without_data = false;
    produced = room - left;
  }
  return read_ok;
}

}  // namespace qr::legacy
