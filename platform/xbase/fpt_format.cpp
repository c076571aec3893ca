#include "platform/xbase/fpt_format.h"

#include <algorithm>

#include "platform/xbase/byte_order.h"

namespace qr::xbase::fpt {

void encode_header(const header& h, std::span<uint8_t, header_size> out) {
  std::fill(out.begin(), out.end(), uint8_t(0));
  store_be32(&out[at::next_free], h.next_free);
  store_be16(&out[at::block_size], h.block_size);
}

header decode_header(std::span<const uint8_t, header_size> in) {
  return header{load_be32(&in[at::next_free]), load_be16(&in[at::block_size])};
}

void encode_block_header(const block_header& b, std::span<uint8_t, block_header_size> out) {
  store_be32(&out[0], b.type);
  store_be32(&out[4], b.length);
}

block_header decode_block_header(std::span<const uint8_t, block_header_size> in) {
  return block_header{load_be32(&in[0]), load_be32(&in[4])};
}

}  // namespace qr::xbase::fpt
