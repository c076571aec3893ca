#pragma once
// The FoxPro compound index file (.cdx) in its compact layout. The file is made of 512-byte
// pages addressed by their byte offset:
// - A compact index header (two pages, 1024 bytes) at offset 0 heads the tag directory: a
//   B-tree whose keys are the tag names (10 bytes, blank-padded) and whose "record numbers"
//   are the offsets of the tags' own headers.
// - Each tag has a header of the same layout (its key length, options, key expression) and a
//   B-tree of its own.
// - Interior nodes hold full keys, each followed by the record number and the child page of
//   the largest entry below it (both most significant byte first).
// - Exterior (leaf) nodes hold bit-packed entries after a 24-byte header (record number,
//   count of leading bytes shared with the previous key, count of trailing pad bytes dropped),
//   and the remaining key bytes stored from the end of the node backwards.
// Entries sort by key bytes (memcmp), then by record number. Integers of headers and node
// headers are little-endian.
//
// Our own bookkeeping lives in reserved bytes of the directory header (a mark, the row count
// the index was last brought up to date with, and whether a writer is part-way through), so
// that an index left behind by a crash or by a program that changed the table without it is
// recognised and rebuilt.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qr::xbase::cdx {

inline constexpr size_t page_size = 512;
inline constexpr size_t header_size = 1024;
inline constexpr uint32_t no_page = 0xFFFFFFFF;

// Index options (header byte 14).
inline constexpr uint8_t option_unique = 0x01;
inline constexpr uint8_t option_for = 0x08;
inline constexpr uint8_t option_compact = 0x20;
inline constexpr uint8_t option_compound = 0x40;
inline constexpr uint8_t signature = 0x01;

// Node attributes.
inline constexpr uint16_t node_index = 0;
inline constexpr uint16_t node_root = 1;
inline constexpr uint16_t node_leaf = 2;

// Tag names: at most 10 characters, the directory's key length.
inline constexpr size_t tag_name_length = 10;
// The longest key a tag may have: an interior node must hold at least two entries.
inline constexpr size_t max_key_length = 240;

// Byte offsets inside a header.
namespace at {
inline constexpr size_t root = 0;
inline constexpr size_t free_list = 4;
inline constexpr size_t version = 8;
inline constexpr size_t key_length = 12;
inline constexpr size_t options = 14;
inline constexpr size_t signature = 15;
inline constexpr size_t stamp_mark = 16;     // directory header only: "QRcx"
inline constexpr size_t stamp_records = 20;  // row count of the table the index matches
inline constexpr size_t stamp_state = 24;    // stamp_clean or stamp_writing
inline constexpr size_t descending = 502;
inline constexpr size_t total_expression_length = 504;
inline constexpr size_t for_expression_length = 506;
inline constexpr size_t key_expression_length = 510;
inline constexpr size_t expressions = 512;
}  // namespace at

inline constexpr char stamp_mark[4] = {'Q', 'R', 'c', 'x'};
inline constexpr uint8_t stamp_clean = 0;
inline constexpr uint8_t stamp_writing = 1;

// Byte offsets inside a node.
namespace node_at {
inline constexpr size_t attributes = 0;
inline constexpr size_t count = 2;
inline constexpr size_t left = 4;
inline constexpr size_t right = 8;
inline constexpr size_t interior_entries = 12;
inline constexpr size_t free_space = 12;  // exterior nodes from here on
inline constexpr size_t record_mask = 14;
inline constexpr size_t duplicate_mask = 18;
inline constexpr size_t trailing_mask = 19;
inline constexpr size_t record_bits = 20;
inline constexpr size_t duplicate_bits = 21;
inline constexpr size_t trailing_bits = 22;
inline constexpr size_t entry_bytes = 23;
inline constexpr size_t exterior_entries = 24;
}  // namespace node_at

inline constexpr size_t interior_space = page_size - node_at::interior_entries;  // 500
inline constexpr size_t exterior_space = page_size - node_at::exterior_entries;  // 488

struct header {
  uint32_t root = no_page;
  uint32_t free_list = no_page;
  uint32_t version = 0;
  uint16_t key_length = 0;
  uint8_t options = option_compact | option_compound;
  bool descending = false;
  std::string key_expression;
  std::string for_expression;
  // Directory header only.
  bool stamped = false;
  uint32_t stamp_records = 0;
  uint8_t stamp_state = stamp_clean;
};

// Fills all 1024 bytes. code::success, or code::err_definition when the expressions do not
// fit their pool.
int encode_header(const header& h, std::span<uint8_t, header_size> out);
// code::success, or code::err_corrupt for a header that is not a compact index header.
int decode_header(std::span<const uint8_t, header_size> in, header& out);

// A node decoded (platform/xbase/cdx_node.h).
class node;

// How a tag's keys are stored: their length and the byte dropped from their ends (blank for
// character keys, zero for binary ones).
struct key_format {
  uint16_t key_length = 0;
  uint8_t pad = ' ';
};

// Bytes a bit-packed exterior entry needs for record numbers up to max_recno.
size_t exterior_entry_bytes(const key_format& f, uint32_t max_recno);
// Interior entries that fit a node.
size_t interior_capacity(const key_format& f);

// code::success, or code::err_corrupt for a node whose counts, sizes, masks, pointers or key
// order do not hold together. `file_size` bounds the child and sibling pointers.
int decode_node(std::span<const uint8_t, page_size> in, const key_format& f, uint64_t file_size,
                node& out);
// Fills all 512 bytes. code::success, or code::err_overflow when the entries do not fit.
int encode_node(const node& n, const key_format& f, std::span<uint8_t, page_size> out);

}  // namespace qr::xbase::cdx
