/*
 * Moves descriptors between ACL slots and the transport's data blocks. Writing drains a read slot;
 * reading collects into one write slot shared by the whole module. That collection then ends in
 * one of three ways: taken as bytes, dropped, or queued for a folder, and each of them frees the
 * slot. The queue holds its own copies, so waiting folders use up no slots.
 */
#include "engine/item/acl_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/bundle/bundle_format.h"
#include "engine/bundle/transport_callbacks.h"
#include "engine/item/acl_slots.h"
#include "engine/item/confined_folder.h"
#include "platform/security/security_descriptor_posix.h"

namespace qr::engine {

namespace {

inline constexpr size_t acl_tag_size = sizeof bundle::acl_marker;  // "ACLs" and its NUL

int collection_slot = -1;

struct deferred_folder {
  restore_place place;
  std::vector<uint8_t> descriptor;
};
std::vector<deferred_folder> deferred;

void put_u32(uint8_t (&out)[4], uint32_t v) {
  // Lowest byte first: 1500 (0x5DC) becomes DC 05 00 00.
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(v >> (8 * i));
}

}  // namespace

void acl_stream_write(bundle::BUNDLE_TRANSPORT_S& t, int slot) {
  // Loading comes before the reads below, which only hand out what the slot's buffer holds.
  // Without a slot the tag and a zero length are still written.
  const uint32_t length = slot >= 0 ? acl_load(slot) : 0;
  bundle::call_write_data(t, bundle::acl_marker, int(acl_tag_size));
  uint8_t size_bytes[4];
  put_u32(size_bytes, length);
  bundle::call_write_data(t, size_bytes, int(sizeof size_bytes));
  uint8_t piece[bundle::acl_chunk];
  for (int n; slot >= 0 && (n = acl_read(piece, int(sizeof piece), slot)) > 0;)
    bundle::call_write_data(t, piece, n);
}

bool acl_stream_read(bundle::BUNDLE_TRANSPORT_S& t, const unistr& path, bool collect) {
  // Frees what an earlier item left uncollected, so its bytes cannot mix with this one's.
  acl_stream_drop();
  char tag[acl_tag_size] = {};
  uint8_t size_bytes[4] = {};
  const int tag_length = bundle::call_read_block(t, tag, int(sizeof tag));
  // Both blocks are read before either is checked, so a mismatch has still consumed two blocks.
  const int size_length = bundle::call_read_block(t, size_bytes, int(sizeof size_bytes));
  if (tag_length != int(acl_tag_size) || std::memcmp(tag, bundle::acl_marker, acl_tag_size) != 0 ||
      size_length != int(sizeof size_bytes))
    return false;
  uint32_t remaining = uint32_t(size_bytes[0]) | uint32_t(size_bytes[1]) << 8 |
                       uint32_t(size_bytes[2]) << 16 | uint32_t(size_bytes[3]) << 24;
  // An overlong descriptor is still read below, which leaves the stream at the data that follows
  // it.
  collect = collect && remaining <= max_descriptor_size;
  uint8_t piece[bundle::acl_chunk];
  while (remaining > 0) {
    const int want = int(std::min<uint32_t>(remaining, bundle::acl_chunk));
    const int got = bundle::call_read_block(t, piece, want);
    if (got < 1) break;
    if (collect) {
      // The slot is opened with the first piece, so an empty descriptor takes none.
      if (collection_slot < 0) collection_slot = acl_open(path, acl_mode_write);
      acl_write(piece, std::min(got, want), collection_slot);
    }
    remaining -= uint32_t(std::min(got, want));
  }
  return true;
}

std::vector<uint8_t> acl_stream_take() {
  std::vector<uint8_t> bytes;
  // Copied before the drop, because closing the slot clears its buffer.
  if (collection_slot >= 0) bytes = acl_bytes(collection_slot);
  acl_stream_drop();
  return bytes;
}

void acl_stream_drop() {
  if (collection_slot >= 0) acl_close(collection_slot);
  collection_slot = -1;
}

void acl_defer_folder(const restore_place& place) {
  if (collection_slot < 0) return;
  deferred.push_back({place, acl_bytes(collection_slot)});
  acl_stream_drop();
}

size_t acl_apply_deferred() {
  size_t applied = 0;
  for (const deferred_folder& d : deferred) {
    confined_folder parent;
    // The folder is opened again from its place; one that cannot be opened is passed over and not
    // counted, and leaves the queue with the rest.
    if (parent.open(d.place, false) != fs::ok) continue;
    // O_DIRECTORY makes the open fail if the entry is no longer a folder.
    const int fd = parent.open_entry(parent.leaf(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) continue;
    if (security::apply_descriptor(fd, d.descriptor.data(), d.descriptor.size()) ==
        security::apply_done)
      ++applied;
    ::close(fd);
  }
  deferred.clear();
  return applied;
}

size_t acl_deferred_count() { return deferred.size(); }

}  // namespace qr::engine
