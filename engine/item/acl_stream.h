#pragma once
// The ACL side stream of an item: the data block "ACLs" and NUL, one block holding the
// descriptor's length (u32, little-endian), then the descriptor in blocks of at most 1024
// bytes. A backup writes it after the properties record when the file has a descriptor; a
// restore collects it and hands it to the target, which applies it when the file is finished
// (the descriptor then travels with the file to whichever thread finishes it), or frees it
// unapplied when the item is skipped. Folders get theirs at the end of the job, after
// everything inside them has been written. Job thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/bundle/transport_record.h"
#include "engine/item/restore_place.h"

namespace qr::engine {

// A descriptor is never longer than this (Windows's limit); a side stream that
// claims more is read through but not collected.
inline constexpr uint32_t max_descriptor_size = 65536;

// Writes the side stream from a loaded 'r' slot.
void acl_stream_write(bundle::BUNDLE_TRANSPORT_S& t, int slot);
// Reads the side stream; with `collect` the descriptor is kept for acl_stream_take. False
// when the blocks are not a side stream.
bool acl_stream_read(bundle::BUNDLE_TRANSPORT_S& t, const unistr& path, bool collect);
// The collected descriptor (empty when none), its slot freed.
std::vector<uint8_t> acl_stream_take();
// Frees the collected descriptor without applying it.
void acl_stream_drop();
// Queues the collected descriptor for the folder at `place` and frees the slot.
void acl_defer_folder(const restore_place& place);
// Applies every queued folder descriptor, in the order queued, and empties the queue. The
// number applied.
size_t acl_apply_deferred();
// Folder descriptors waiting (for tests).
size_t acl_deferred_count();

}  // namespace qr::engine
