#pragma once
// The compression exclusion list: the kinds of file whose contents are already compressed, so
// that a backup stores them as they are. A file is excluded when its first bytes match an
// entry's pattern and its extension is the entry's scheme (cmprlist_entry.h).
//
// The list is process-wide. The job thread loads it when a job starts and frees it when the
// job ends; backup threads ask it about every file meanwhile. A lock keeps a load or a free
// on one thread from pulling entries away under a match on another.
//
// The list file is a keylist XML file with the keys "compressheader000" to
// "compressheader511", each value one entry's "scheme://pattern" text. Without the file the
// list gets the five defaults (zip, jpg, two gif, gz) and the file is written with them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/cmprlist_entry.h"
#include "foundation/unistr.h"

namespace qr {

inline constexpr int cmprlist_max_entries = 511;
// The highest key number a list file is searched for.
inline constexpr int cmprlist_last_key = 511;
inline constexpr const char* cmprlist_key_prefix = "compressheader";
inline constexpr const char* cmprlist_default_path = "~x/logs/cmprlist.xml";

// Frees the list and rebuilds it from the file at `path` (root macros expanded): the entries
// of every "compressheaderNNN" key present, in key order. Without the file: the defaults,
// then written to `path` (its folders created).
void cmprlist_load(const unistr& path);
// Adds one entry from its "scheme://pattern" text; ignored once the list holds
// cmprlist_max_entries, and when no list is loaded.
void cmprlist_add(const unistr& text);
// 1 when a file of that name whose first `count` bytes are `data` is stored without
// compression, else 0. Fewer than cmprlist_min_data bytes, or no list, give 0.
int cmprlist_match(const unistr& file_name, const uint8_t* data, size_t count);
// Drops the list; every match answers 0 until the next load.
void cmprlist_free();

// A copy of the entries, in list order (empty when no list is loaded).
std::vector<cmprlist_entry> cmprlist_entries();

}  // namespace qr
