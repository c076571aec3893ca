#pragma once
// Where a restore may write an item. An item's path comes from a backup set, which is outside
// input: it must name a place beneath a drive ("C:\dir\a.txt") or a share
// ("\\server\share\dir\a.txt"), and it may not carry root macros ("~x/..."), "." or ".."
// steps, device or stream names (a ':' inside a step), or the "\\?\" prefix. Restored in place
// it stays beneath its own drive or share; with an alternate folder everything after the
// drive or share goes beneath that folder, whatever the path's root was.

#include <string>
#include <vector>

#include "foundation/unistr.h"

namespace qr::engine {

struct restore_place {
  unistr root;                        // the folder the item stays beneath, ending in '\'
  std::vector<std::u16string> steps;  // the folders below the root, then the file's name
  unistr path;                        // root and steps: the Windows path of the target
};

inline constexpr int place_ok = 0;
inline constexpr int place_rejected = -1;

// Places an item path: in place (`alternate` empty) or beneath the alternate folder.
// place_ok, or place_rejected when the path is not a safe item path.
int place_item(const unistr& item_path, const std::string& alternate, restore_place& out);

}  // namespace qr::engine
