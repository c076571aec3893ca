/*
 * Recognises a tape by the content of its first blocks and copies what the headers tell into the
 * detect_result. classify_blocks drives the probes in a fixed order, and the first that accepts
 * settles the format code. A probe that refuses leaves the result untouched, so the next one
 * starts from the same state. The probes for sets this system reads also deliver a set header
 * block, found on the tape in one case and built here in the other. The probes that read the first
 * block themselves test its length before they touch fixed offsets.
 */
#include "devices/legacy/format_probes.h"

#include <algorithm>
#include <cstring>

#include "devices/legacy/ansi_labels.h"
#include "devices/legacy/archive_header.h"
#include "devices/legacy/legacy_codes.h"
#include "devices/legacy/legacy_format.h"
#include "devices/legacy/tape_set_header.h"
#include "foundation/datetime.h"
#include "platform/xbase/byte_order.h"

namespace qr::legacy {
namespace {

using xbase::load_le32;
namespace sh = set_header;

// Text of a fixed field, up to its NUL or its end.
template <size_t N>
void copy_field(char (&field)[N], const uint8_t* bytes, size_t width) {
  const auto* text = reinterpret_cast<const char*>(bytes);
  // strnlen keeps the scan inside `width`, because a field filled to its end has no NUL on the
  // tape.
  set_field(field, text, strnlen(text, width));
}

// Copies the text without its NUL, so the target must have been zeroed beforehand.
void put_text(uint8_t* at, const char* text) { std::memcpy(at, text, std::strlen(text)); }

// A block longer than the caller's room is cut: 1024 bytes into a room of 512 give a length of
// 512.
void copy_header(const uint8_t* block, size_t length, header_out& header) {
  header.length = std::min(length, header.room);
  if (header.data) std::memcpy(header.data, block, header.length);
}

// The caller picks the set id, since these archive headers carry none: tar passes its header
// checksum, cpio the modification time.
void archive_fields(const archive_item& item, uint32_t set_id, detect_result& result) {
  set_field(result.item_name, item.name.data(), item.name.size());
  result.item_size = item.size;
  result.creation_time = static_cast<int32_t>(item.modified);
  result.set_id = set_id;
}

}  // namespace

bool probe_current(const uint8_t* block, uint32_t length, detect_result& result,
                   header_out& header) {
  // The length test comes first so that a short block is never compared or read at the record
  // offsets. The comparison leaves out the NUL that ends the tag text.
  if (length < sh::header_length ||
      std::memcmp(block + sh::tag, sh::tag_text, sizeof sh::tag_text - 1) != 0) {
    return false;
  }
  const uint8_t* rec = block + sh::record;
  result.set_id = load_le32(rec + sh::set_id);
  result.media_sequence = static_cast<int32_t>(load_le32(rec + sh::media_sequence));
  result.creation_time = static_cast<int32_t>(load_le32(rec + sh::creation_time));
  copy_field(result.set_name, rec + sh::set_name, sh::name_size);
  copy_field(result.volume_name, rec + sh::volume_name, sh::name_size);
  // The header's own length, but never more than the block holds.
  const auto stated = static_cast<int32_t>(load_le32(block + sh::length_field));
  // A negative stated length counts as 0: the tape is still accepted, but no header bytes are
  // copied. A stated 2000 in a 1024-byte block gives 1024.
  copy_header(block, std::min<size_t>(std::max(stated, 0), length), header);
  return true;
}

bool probe_legacy(const uint8_t* block, uint32_t length, detect_result& result,
                  header_out& header) {
  // The 80 bytes asked for are the second tag's offset 68 plus its 12 bytes, so both comparisons
  // stay inside the block.
  if (length < volume::detect_size || !has_tag(block + volume::tag_1) ||
      !has_tag(block + volume::tag_2)) {
    return false;
  }
  datetime stamp;
  stamp.set_dos(xbase::load_le16(block + volume::dos_date),
                xbase::load_le16(block + volume::dos_time));
  result.media_sequence = block[volume::number];
  result.creation_time = static_cast<int32_t>(stamp.time_value());
  copy_field(result.set_name, block + volume::set_name, volume::set_name_size);
  // The name starts at offset 80, which is also the shortest accepted length, so the subtraction
  // cannot wrap. A 100-byte block gives 20 bytes to search, an 80-byte block none.
  copy_field(result.volume_name, block + volume::volume_name,
             std::min<size_t>(volume::volume_name_size, length - volume::volume_name));

  // Zeroed first, because put_text writes no terminators and the fields not set below must read as
  // 0.
  uint8_t built[sh::header_length] = {};
  xbase::store_le32(built + sh::length_field, sh::header_length);
  put_text(built + sh::tag, sh::legacy_tag_text);
  // Volume number 0 is the first volume and begins a set; a higher number marks a continuation.
  put_text(built + sh::kind, result.media_sequence ? sh::kind_continuation : sh::kind_begin_set);
  uint8_t* rec = built + sh::record;
  xbase::store_le32(rec + sh::record_length, sh::record_size);
  xbase::store_le32(rec + sh::media_sequence, uint32_t(result.media_sequence));
  xbase::store_le32(rec + sh::creation_time, uint32_t(result.creation_time));
  put_text(rec + sh::set_name, result.set_name);
  put_text(rec + sh::volume_name, result.volume_name);
  copy_header(built, sizeof built, header);
  return true;
}

int32_t probe_tar(const uint8_t* block, uint32_t length, detect_result& result) {
  // A block of zeros is tar's end mark and not a header, so it is refused before the checksum is
  // tried.
  if (length < tar_block || all_zero(block, tar_block)) return -1;
  uint8_t swapped[tar_block];
  const uint8_t* header = block;
  int32_t code = format_tar;
  if (!tar_checksum_ok(block)) {
    // Exchanges the bytes of each pair into a copy, as the tape block itself is const. Only a
    // checksum that fits after the exchange makes this a swapped tar.
    for (size_t i = 0; i < tar_block; i += 2) swapped[i] = block[i + 1], swapped[i + 1] = block[i];
    if (!tar_checksum_ok(swapped)) return -1;
    header = swapped;
    code = format_tar_swapped;
  }
  archive_item item;
  read_tar_header(header, item);
  // `header` points at whichever byte order passed, so the name, time and checksum come from
  // readable data.
  archive_fields(item, tar_checksum(header), result);
  return code;
}

int32_t probe_cpio(const uint8_t* block, uint32_t length, detect_result& result) {
  if (length < tar_block) return -1;
  archive_item item;
  size_t name_size = 0;
  size_t name_at = 0;
  int32_t code = -1;
  if (read_cpio_binary(block, item, name_size)) {
    code = format_cpio_binary;
    name_at = cpio_binary_header;
  } else if (std::memcmp(block, cpio_ascii_magic, 6) == 0 &&
             read_cpio_ascii(block, item, name_size)) {
    code = format_cpio_ascii;
    name_at = cpio_ascii_header;
  } else {
    return -1;
  }
  // The name is limited by its stated size, the result field and the rest of the block. A stated
  // 1000 with the name at 76 of a 512-byte block leaves at most 436.
  const size_t room = std::min<size_t>({name_size, sizeof result.item_name - 1, length - name_at});
  const auto* name = reinterpret_cast<const char*>(block + name_at);
  item.name.assign(name, strnlen(name, room));
  archive_fields(item, static_cast<uint32_t>(item.modified), result);
  return code;
}

int32_t probe_ansi(const probe_blocks& blocks, detect_result& result) {
  ansi_labels labels;
  if (!read_ansi_labels(blocks.data, blocks.length, labels)) return -1;
  set_field(result.volume_name, labels.volume_id.data(), labels.volume_id.size());
  set_field(result.set_name, labels.owner.data(), labels.owner.size());
  set_field(result.item_name, labels.file_id.data(), labels.file_id.size());
  result.block_length = labels.block_length;
  result.record_length = labels.record_length;
  result.record_format = labels.record_format;
  // The labels supply one creation value, which fills both the time and the date field.
  result.creation_time = static_cast<int32_t>(labels.creation);
  result.creation_date = static_cast<int32_t>(labels.creation);
  result.expiration_date = static_cast<int32_t>(labels.expiration);
  return labels.ebcdic ? format_ansi_ebcdic : format_ansi_ascii;
}

// Each little-endian 16-bit word must equal its own index, as in bytes 0 0 1 0 2 0. The index
// wraps after 65535, and an odd last byte is ignored. Blocks under 2 bytes are refused, since the
// loop would find nothing to contradict them.
bool probe_counting(const uint8_t* block, uint32_t length) {
  if (length < 2) return false;
  for (uint32_t i = 0; i + 1 < length; i += 2) {
    if (xbase::load_le16(block + i) != uint16_t(i / 2)) return false;
  }
  return true;
}

int32_t classify_blocks(const probe_blocks& blocks, detect_result& result, header_out& header) {
  const uint8_t* first = blocks.data[0];
  const uint32_t length = blocks.length[0];
  if (!first || length == 0) return format_unknown;
  if (probe_current(first, length, result, header)) return format_current;
  if (probe_legacy(first, length, result, header)) return format_legacy_tagged;
  // From here a negative code means no match. Zero is format_tar, so the tests must be `< 0` and
  // not a test for zero.
  int32_t code = probe_tar(first, length, result);
  if (code < 0) code = probe_cpio(first, length, result);
  if (code < 0) code = probe_ansi(blocks, result);
  if (code < 0 && probe_counting(first, length)) code = format_counting;
  return code < 0 ? format_unknown : code;
}

}  // namespace qr::legacy
