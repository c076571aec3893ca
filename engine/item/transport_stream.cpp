/*
 * Passes byte_stream's raw writes straight to the transport and serves raw reads from one block
 * kept between calls.
 */
#include "engine/item/transport_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/bundle/bundle_format.h"
#include "engine/bundle/transport_callbacks.h"

namespace qr::engine {

transport_stream::transport_stream(bundle::BUNDLE_TRANSPORT_S& transport)
    : byte_stream(piece, 1), transport_(transport) {}

transport_stream::~transport_stream() = default;

int transport_stream::raw_write(const void* buffer, size_t length) {
  return bundle::call_write_data(transport_, buffer, int(length));
}

size_t transport_stream::raw_read(void* buffer, size_t length) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < length) {
    if (block_at_ == block_size_) {
      if (ended_) break;
      if (!block_) block_ = std::make_unique_for_overwrite<uint8_t[]>(bundle::max_payload);
      const int got = bundle::call_read_block(transport_, block_.get(), bundle::max_payload);
      // ended_ stays set, so no later read asks the transport for more.
      if (got <= 0) {
        ended_ = true;
        break;
      }
      block_at_ = 0;
      // The cap keeps the copy below inside block_, whatever count came back.
      block_size_ = std::min(size_t(got), size_t(bundle::max_payload));
    }
    // With 100 bytes left and 300 wanted, this copies 100 and the next turn fetches a block.
    const size_t n = std::min(length - done, block_size_ - block_at_);
    std::memcpy(out + done, block_.get() + block_at_, n);
    block_at_ += n;
    done += n;
  }
  return done;
}

}  // namespace qr::engine
