#pragma once
// transport_stream: a byte stream over a transport, so item bodies go to and come from the
// bundle stream in pieces of 32768 bytes. Writing hands each full buffer (and the rest at a
// flush) to the transport's write_data. Reading takes the item's data blocks through
// read_block until the item's end block, which reads as 0 bytes; blocks of any size are
// joined, so only the item's end ends the data.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/bundle/transport_record.h"
#include "foundation/byte_stream.h"

namespace qr::engine {

class transport_stream : public byte_stream {
 public:
  static constexpr size_t piece = 32768;

  explicit transport_stream(bundle::BUNDLE_TRANSPORT_S& transport);
  ~transport_stream() override;

 protected:
  int raw_write(const void* buffer, size_t length) override;
  size_t raw_read(void* buffer, size_t length) override;

 private:
  bundle::BUNDLE_TRANSPORT_S& transport_;
  std::unique_ptr<uint8_t[]> block_;
  size_t block_at_ = 0;
  size_t block_size_ = 0;
  bool ended_ = false;
};

}  // namespace qr::engine
