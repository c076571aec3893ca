#pragma once
// Symbolic links are stored as what they are, never followed. A link is an ordinary item of
// the stream whose properties record carries the reparse-point attribute (0x400) and whose
// body, stored uncompressed, is the link's target text exactly as the host holds it (its size
// is the item's size). A reader that knows nothing of links still finds a well-formed item,
// and at worst writes the target text as a small file.
//
// The target text is data: it is neither resolved nor checked against the restore target.
// Only the link itself is placed, inside its confined folder, and made beside the leaf and
// renamed over it, so nothing is ever written through a link.

#include <string>

#include "engine/item/restore_place.h"
#include "foundation/unistr.h"
#include "platform/fs/file_time.h"
#include "platform/fs/fs_codes.h"

namespace qr::engine {

// Longest target text stored or accepted from a set.
inline constexpr size_t max_link_text = 4096;

// The target text of the link at a Windows path; false when it is no link or unreadable.
bool read_link_text(const unistr& path, std::string& text);

// Makes (or replaces) the link at the place, with its own access and write times (0 leaves
// one as the host makes it). fs::ok, cant_resolve_filename when a step of the place is a
// link, or the host's reason (a folder in the way is not replaced).
fs::result create_link(const restore_place& place, const std::string& text,
                       fs::file_time accessed = 0, fs::file_time written = 0);

enum class link_check { same, missing, differs };
// Compares the entry at the place with a stored link: `differs` when it is no link or its
// target text is another.
link_check compare_link(const restore_place& place, const std::string& text);

}  // namespace qr::engine
