#pragma once
// The ACL side stream of an item: the data block "ACLs" and NUL, one block holding the
// descriptor's length (u32, little-endian), then the descriptor in blocks of at most 1024
// bytes. A backup writes it after the properties record when the file has a descriptor; a
// restore collects it for the target and applies it once the file is finished, or frees it
// unapplied when the item is skipped. Folders get theirs at the end of the job, after
// everything inside them has been written. Job thread only.

#include <cstddef>
#include <cstdint>

#include "engine/bundle/transport_record.h"
#include "engine/item/restore_place.h"

namespace qr::engine {

// A descriptor is never longer than this (the original platform's limit); a side stream that
// claims more is read through but not collected.
inline constexpr uint32_t max_descriptor_size = 65536;

// Writes the side stream from a loaded 'r' slot.
void acl_stream_write(bundle::BUNDLE_TRANSPORT_S& t, int slot);
// Reads the side stream; with `collect` the descriptor is kept for acl_stream_finish. False
// when the blocks are not a side stream.
bool acl_stream_read(bundle::BUNDLE_TRANSPORT_S& t, const unistr& path, bool collect);
// Applies the collected descriptor (if any) to the open target and frees it: the result of
// apply_descriptor (security_descriptor_posix.h), or apply_done when nothing was collected.
int acl_stream_finish(int target_fd);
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
