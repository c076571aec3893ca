#pragma once
// Whether a set file holds the set a restore was made for. A restore script names that set by
// its catalogue key (its index path) and chooses items by the places the catalogue stored for
// them; run against another set file (the set was replaced, or another one was put in its
// place under its name) it would read other data at those places.
//
// A set written by a backup carries its key in its header ("id="). An imported set is known
// to the catalogue by the import's own key, so its header tells nothing; its catalogue was read
// from the set's own index lines, though, and the line of a chosen path stands in the set file
// a little after the place the catalogue stored for it, with that place in its "doffset".

#include <cstdint>
#include <string>

namespace qr::bundle {

enum class set_match {
  same,     // the file holds the set
  other,    // the file holds another set
  unknown,  // the file cannot tell (unreadable, a damaged header, no place to look at)
};

struct set_identity {
  set_match match = set_match::unknown;
  std::string held_key;  // the key in the file's header; empty when it has none
};

// `set_path`: the set file (a drive path, or a host path); `key`: the catalogue key the
// restore names; `place_path` and `offset`: a chosen path and its stored place in this file
// (offset < 0, or an empty path: none).
set_identity identify_set(const std::string& set_path, const std::string& key,
                          const std::string& place_path, int64_t offset);

// What a restore says when the file holds another set, naming the file and both sets: "The
// backup set <path> holds the set <held>, not the set <key> the restore job was made for".
std::string other_set_text(const std::string& set_path, const std::string& key,
                           const set_identity& found);

}  // namespace qr::bundle
