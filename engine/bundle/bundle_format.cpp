/*
 * Converts block headers to and from their 8 stored bytes and judges whether a header or a text
 * payload can be genuine. decode_header accepts any bytes, so its result needs one of the checks
 * before its size is relied on. block_damaged adds the tag and the fixed sizes to the range checks
 * of header_damaged, while resync_candidate lets only short item begins through. No state is kept
 * between calls.
 */
#include "engine/bundle/bundle_format.h"

#include <cstring>
#include <string>

namespace qr::bundle {
namespace {

void put16(uint8_t* at, uint16_t value) {
  // Low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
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
  // The size already includes the padding: 5 bytes filled up to 8 give size 8 and pad 3, so pad
  // cannot exceed size.
  return header.size > max_payload || header.pad > max_pad || header.pad > header.size;
}

bool block_damaged(const block_header& header) {
  // Blocks of a fixed size are damaged at any other: an item end that claimed a payload would
  // take the items after it for one.
  switch (header.tag) {
    case tag_volume:
      return header.size != volume_header_size || header_damaged(header);
    case tag_item_end:
      return header.size != 0 || header_damaged(header);
    case tag_end:
      return header.size != end_payload_size || header_damaged(header);
    case tag_index:
    case tag_item_begin:
    case tag_data:
      return header_damaged(header);
    default:
      return true;
  }
}

bool text_block_whole(const block_header& header, const uint8_t* payload) {
  // The size test has to stand before the payload read, or an empty block would read the byte
  // before the payload.
  return header.enc == 0 && header.pad == 0 && header.size > 0 && payload[header.size - 1] == 0 &&
         std::memchr(payload, 0, header.size - 1) == nullptr;
}

bool resync_candidate(const block_header& header) {
  return header.tag == tag_item_begin && header.size > 0 && header.size <= max_resync_name &&
         header.enc == 0 && !header_damaged(header);
}

std::string_view index_line_path(std::string_view line) {
  if (!line.starts_with(index_file_open)) return {};
  const size_t field = line.find(index_path_field);
  if (field == std::string_view::npos) return {};
  const size_t start = field + std::char_traits<char>::length(index_path_field);
  // The first quote after the field ends the path, and without one the line yields nothing. The
  // result points into the caller's line, so it is valid only as long as that text.
  const size_t end = line.find('"', start);
  return end == std::string_view::npos ? std::string_view() : line.substr(start, end - start);
}

}  // namespace qr::bundle
