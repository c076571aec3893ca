#include "platform/xbase/cdx_format.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/xbase/byte_order.h"
#include "platform/xbase/cdx_node.h"
#include "platform/xbase/codes.h"

namespace qr::xbase::cdx {
namespace {

constexpr size_t expression_pool = header_size - at::expressions;

bool page_pointer_ok(uint32_t p, uint64_t file_size) {
  return p == no_page || (p % page_size == 0 && p >= header_size && p + page_size <= file_size);
}

// The eight bytes at `p` as a little-endian number: an exterior entry and the bytes after it.
uint64_t entry_word(const uint8_t* p) {
  uint64_t v = 0;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Bits that hold a count from 0 to the key length.
unsigned count_bits(const key_format& f) { return unsigned(std::bit_width(unsigned(f.key_length))); }

// A node read from its page gets room for this many more entries, and key bytes for as many
// of its average key, at once: most pages are read for an insert, and a node laid out again
// for its first new entry costs a copy and an allocation, and takes more room than this.
constexpr size_t read_room_entries = 2;

int decode_interior(std::span<const uint8_t, page_size> in, const key_format& f,
                    uint64_t file_size, size_t count, node& out) {
  const size_t entry = f.key_length + 8u;
  if (count * entry > interior_space) return code::err_corrupt;
  out.reserve(count);
  const uint8_t* p = in.data() + node_at::interior_entries;
  for (size_t i = 0; i < count; ++i, p += entry) {
    const uint32_t child = load_be32(p + f.key_length + 4);
    if (child == no_page || !page_pointer_ok(child, file_size)) return code::err_corrupt;
    out.push_back(significant(p, f), load_be32(p + f.key_length), child);
  }
  return code::success;
}

int decode_exterior(std::span<const uint8_t, page_size> in, const key_format& f, size_t count,
                    node& out) {
  const uint8_t* page = in.data();
  const unsigned entry_bytes = page[node_at::entry_bytes];
  const unsigned rbits = page[node_at::record_bits];
  const unsigned dbits = page[node_at::duplicate_bits];
  const unsigned tbits = page[node_at::trailing_bits];
  if (entry_bytes < 1 || entry_bytes > 8 || rbits > 32 || dbits > 8 || tbits > 8 ||
      rbits + dbits + tbits > entry_bytes * 8 ||
      load_le32(page + node_at::record_mask) != uint32_t((uint64_t(1) << rbits) - 1) ||
      page[node_at::duplicate_mask] != uint8_t((1u << dbits) - 1) ||
      page[node_at::trailing_mask] != uint8_t((1u << tbits) - 1) ||
      count * entry_bytes > exterior_space)
    return code::err_corrupt;
  // The bit fields first, each entry's checked, so that the node is laid out once with room
  // for every key: a key takes at most its length less the pad bytes the page says it ends
  // with. At most one entry per byte of the page.
  uint32_t recnos[exterior_space];
  uint8_t dups[exterior_space], stores[exterior_space];
  const uint64_t record_mask = (uint64_t(1) << rbits) - 1;
  const uint64_t entry_mask =
      entry_bytes == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * entry_bytes)) - 1;
  const size_t entries_end = node_at::exterior_entries + count * entry_bytes;
  size_t key_end = page_size;
  size_t key_bytes = 0;
  uint32_t max_recno = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = page + node_at::exterior_entries + i * entry_bytes;
    uint64_t bits = 0;
    if (e + 8 <= page + page_size) {
      bits = entry_word(e) & entry_mask;
    } else {
      for (unsigned b = 0; b < entry_bytes; ++b) bits |= uint64_t(e[b]) << (8 * b);
    }
    const uint32_t recno = uint32_t(bits & record_mask);
    const size_t dup = size_t(bits >> rbits) & ((1u << dbits) - 1);
    const size_t trail = size_t(bits >> (rbits + dbits)) & ((1u << tbits) - 1);
    if (recno == 0 || dup + trail > f.key_length || (i == 0 && dup != 0)) return code::err_corrupt;
    const size_t stored = f.key_length - dup - trail;
    if (key_end < entries_end + stored) return code::err_corrupt;
    key_end -= stored;
    recnos[i] = recno;
    dups[i] = uint8_t(dup);
    stores[i] = uint8_t(stored);
    key_bytes += dup + stored;
    max_recno = std::max(max_recno, recno);
  }
  if (load_le16(page + node_at::free_space) != key_end - entries_end) return code::err_corrupt;
  const size_t room = count == 0 ? 0 : read_room_entries * ((key_bytes + count - 1) / count);
  out.reserve(count + read_room_entries, f.key_length > 8 ? key_bytes + room : 0);
  // The full key of each entry is made in `key` from the one before: its shared bytes stay,
  // its stored bytes follow, and pad bytes the rest. Past `dirty` the buffer holds pad only.
  uint8_t key[max_key_length];
  std::memset(key, f.pad, f.key_length);
  size_t dirty = 0;
  size_t at = page_size;
  for (size_t i = 0; i < count; ++i) {
    const size_t stored = stores[i];
    const size_t end = size_t(dups[i]) + stored;
    at -= stored;
    std::memcpy(key + dups[i], page + at, stored);
    if (dirty > end) std::memset(key + end, f.pad, dirty - end);
    size_t size = end;
    while (size > 0 && key[size - 1] == f.pad) --size;
    dirty = size;
    out.push_back(key_view{key, size}, recnos[i]);
  }
  out.stored_bytes = int32_t(page_size - key_end);
  out.max_recno = max_recno;
  return code::success;
}

}  // namespace

int encode_header(const header& h, std::span<uint8_t, header_size> out) {
  const size_t key_pool = h.key_expression.size() + 1;
  const size_t for_pool = h.for_expression.size() + 1;
  if (key_pool + for_pool > expression_pool) return code::err_definition;
  std::fill(out.begin(), out.end(), uint8_t(0));
  uint8_t* p = out.data();
  store_le32(p + at::root, h.root);
  store_le32(p + at::free_list, h.free_list);
  store_le32(p + at::version, h.version);
  store_le16(p + at::key_length, h.key_length);
  p[at::options] = h.options;
  p[at::signature] = signature;
  if (h.stamped) {
    std::memcpy(p + at::stamp_mark, stamp_mark, sizeof stamp_mark);
    store_le32(p + at::stamp_records, h.stamp_records);
    p[at::stamp_state] = h.stamp_state;
  }
  store_le16(p + at::descending, h.descending ? 1 : 0);
  store_le16(p + at::total_expression_length, uint16_t(key_pool + for_pool));
  store_le16(p + at::for_expression_length, uint16_t(for_pool));
  store_le16(p + at::key_expression_length, uint16_t(key_pool));
  std::memcpy(p + at::expressions, h.key_expression.data(), h.key_expression.size());
  std::memcpy(p + at::expressions + key_pool, h.for_expression.data(), h.for_expression.size());
  return code::success;
}

int decode_header(std::span<const uint8_t, header_size> in, header& out) {
  const uint8_t* p = in.data();
  out = header{};
  out.root = load_le32(p + at::root);
  out.free_list = load_le32(p + at::free_list);
  out.version = load_le32(p + at::version);
  out.key_length = load_le16(p + at::key_length);
  out.options = p[at::options];
  out.descending = load_le16(p + at::descending) != 0;
  const size_t key_pool = load_le16(p + at::key_expression_length);
  const size_t for_pool = load_le16(p + at::for_expression_length);
  if ((out.options & option_compact) == 0 || out.key_length == 0 ||
      out.key_length > max_key_length || out.root == no_page || out.root % page_size != 0 ||
      out.root < header_size || (out.free_list != no_page && out.free_list % page_size != 0) ||
      key_pool + for_pool > expression_pool)
    return code::err_corrupt;
  const char* pool = reinterpret_cast<const char*>(p + at::expressions);
  out.key_expression.assign(pool, strnlen(pool, key_pool));
  if (for_pool > 0) out.for_expression.assign(pool + key_pool, strnlen(pool + key_pool, for_pool));
  if (std::memcmp(p + at::stamp_mark, stamp_mark, sizeof stamp_mark) == 0) {
    out.stamped = true;
    out.stamp_records = load_le32(p + at::stamp_records);
    out.stamp_state = p[at::stamp_state];
  }
  return code::success;
}

size_t exterior_entry_bytes(const key_format& f, uint32_t max_recno) {
  const unsigned bits =
      unsigned(std::bit_width(std::max<uint32_t>(max_recno, 1))) + 2 * count_bits(f);
  return (bits + 7) / 8;
}

size_t interior_capacity(const key_format& f) { return interior_space / (f.key_length + 8u); }

int decode_node(std::span<const uint8_t, page_size> in, const key_format& f, uint64_t file_size,
                node& out) {
  if (f.key_length == 0 || f.key_length > max_key_length) return code::err_corrupt;
  out.clear(f, load_le16(in.data() + node_at::attributes));
  out.left = load_le32(in.data() + node_at::left);
  out.right = load_le32(in.data() + node_at::right);
  const size_t count = load_le16(in.data() + node_at::count);
  if (out.attributes > (node_root | node_leaf) || !page_pointer_ok(out.left, file_size) ||
      !page_pointer_ok(out.right, file_size))
    return code::err_corrupt;
  int rc = out.leaf() ? decode_exterior(in, f, count, out)
                      : decode_interior(in, f, file_size, count, out);
  if (rc != code::success) return rc;
  for (size_t i = 1; i < count; ++i) {
    const int c = compare_keys(out.key(i - 1), out.key(i), f.pad);
    if (c > 0 || (c == 0 && out.recno(i - 1) > out.recno(i))) return code::err_corrupt;
  }
  return code::success;
}

int encode_node(const node& n, const key_format& f, std::span<uint8_t, page_size> out) {
  std::fill(out.begin(), out.end(), uint8_t(0));
  uint8_t* page = out.data();
  const size_t count = n.count();
  store_le16(page + node_at::attributes, n.attributes);
  store_le16(page + node_at::count, uint16_t(count));
  store_le32(page + node_at::left, n.left);
  store_le32(page + node_at::right, n.right);
  if (!n.leaf()) {
    const size_t entry = f.key_length + 8u;
    if (count * entry > interior_space) return code::err_overflow;
    uint8_t* p = page + node_at::interior_entries;
    for (size_t i = 0; i < count; ++i, p += entry) {
      const key_view k = n.key(i);
      std::memcpy(p, k.data, k.size);
      std::memset(p + k.size, f.pad, f.key_length - k.size);
      store_be32(p + f.key_length, n.recno(i));
      store_be32(p + f.key_length + 4, n.child(i));
    }
    return code::success;
  }
  uint32_t max_recno = 1;
  for (size_t i = 0; i < count; ++i) max_recno = std::max(max_recno, n.recno(i));
  const size_t entry_bytes = exterior_entry_bytes(f, max_recno);
  const unsigned dbits = count_bits(f);
  const unsigned rbits = unsigned(entry_bytes * 8) - 2 * dbits;
  page[node_at::entry_bytes] = uint8_t(entry_bytes);
  page[node_at::record_bits] = uint8_t(rbits);
  page[node_at::duplicate_bits] = uint8_t(dbits);
  page[node_at::trailing_bits] = uint8_t(dbits);
  store_le32(page + node_at::record_mask, uint32_t((uint64_t(1) << rbits) - 1));
  page[node_at::duplicate_mask] = uint8_t((1u << dbits) - 1);
  page[node_at::trailing_mask] = uint8_t((1u << dbits) - 1);
  size_t key_end = page_size;
  const size_t entries_end = node_at::exterior_entries + count * entry_bytes;
  if (entries_end > page_size) return code::err_overflow;
  key_view previous;
  for (size_t i = 0; i < count; ++i) {
    const key_view key = n.key(i);
    const size_t trail = f.key_length - key.size;
    // Neighbours with equal keys share one copy: all of the key is shared, nothing compared.
    const size_t dup = i == 0 ? 0
                       : key.data == previous.data && key.size == previous.size
                           ? key.size
                           : shared_prefix(previous, key, f.pad);
    previous = key;
    const size_t stored = key.size - dup;
    if (key_end < entries_end + stored) return code::err_overflow;
    key_end -= stored;
    std::memcpy(page + key_end, key.data + dup, stored);
    const uint64_t bits =
        uint64_t(n.recno(i)) | uint64_t(dup) << rbits | uint64_t(trail) << (rbits + dbits);
    uint8_t* e = page + node_at::exterior_entries + i * entry_bytes;
    // All eight bytes at once while they stay among the entries: the bytes past this entry
    // are zero, and the next entry is written over them.
    if (e + 8 <= page + entries_end) {
      const uint64_t word =
          std::endian::native == std::endian::little ? bits : __builtin_bswap64(bits);
      std::memcpy(e, &word, sizeof word);
    } else {
      for (size_t b = 0; b < entry_bytes; ++b) e[b] = uint8_t(bits >> (8 * b));
    }
  }
  store_le16(page + node_at::free_space, uint16_t(key_end - entries_end));
  return code::success;
}

}  // namespace qr::xbase::cdx
