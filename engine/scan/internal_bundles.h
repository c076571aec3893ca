#pragma once
// The engine's own bundles, bound into the plug-in table after the plug-in libraries: the
// sparse-file bundle (verify only), the folder bundle ("dirent://" items: a folder's own
// properties and security), the raw-file bundle ("file://" items through backup_file and
// restore_file), the tree bundle ("tree://" + job script: the whole selection) and the retry
// bundle ("retry://" items are logged for a later retry). Each answers 0 when it handled the
// request and 1 when the item is not its own; the bind request '?' gives its tag. No internal
// bundle takes an import ('I'): an import reads only the index lines of a set.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/bundle/transport_record.h"
#include "engine/plugin/plugin_entry.h"
#include "engine/scan/tree_bundle.h"

namespace qr::engine {

inline constexpr char tag_sparse_file[] = "$sps$file://";
inline constexpr char tag_dir[] = "$dir$dirent://";
inline constexpr char tag_raw_file[] = "$raw$file://";
inline constexpr char tag_tree[] = "$all$tree://";
inline constexpr char tag_retry[] = "$rty$retry://";

// The 16-bit block tag of a two-character text: first character in the low byte, the second
// in the high byte, '_' for a missing one ("I=" gives 0x3D49).
uint16_t bundle_tag(const char* text);
// The scheme of an item URL ("dirent://"), skipping a leading "$name$"; empty without "://".
std::string item_scheme(const std::string& url);

int sparse_file_bundle(bundle::BUNDLE_TRANSPORT_S* t);
int dir_bundle(bundle::BUNDLE_TRANSPORT_S* t);
int raw_file_bundle(bundle::BUNDLE_TRANSPORT_S* t);
int retry_bundle(bundle::BUNDLE_TRANSPORT_S* t);

// The engine's bundles in the order they are bound.
const std::vector<bundle_operation>& internal_bundles();

}  // namespace qr::engine
