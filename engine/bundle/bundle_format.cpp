#include "engine/bundle/bundle_format.h"

namespace qr::bundle {
namespace {

void put16(uint8_t* at, uint16_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

uint16_t get16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

}  // namespace

void encode_header(const block_header& header, uint8_t (&out)[header_size]) {
  put16(out, header.tag);
  put16(out + 2, header.size);
  put16(out + 4, header.enc);
  put16(out + 6, header.pad);
}

block_header decode_header(const uint8_t (&in)[header_size]) {
  return {get16(in), get16(in + 2), get16(in + 4), get16(in + 6)};
}

bool header_damaged(const block_header& header) {
  return header.size > max_payload || header.pad > max_pad || header.pad > header.size;
}

}  // namespace qr::bundle
