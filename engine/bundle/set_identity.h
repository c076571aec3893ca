#pragma once
// Whether a set file holds the set a restore was made for. A restore script names that set by
// its catalogue key (its index path) and chooses items by the places the catalogue stored for
// them; run against another set file (the set was replaced, or another one was put in its
// place under its name) it would read other data at those places.
//
// A set written by a backup carries its key in its header ("id="), and a backup's key is its
// own: a header that names another set the catalogue keeps is that set, however alike their
// items are, and a set the catalogue no longer keeps was imported under no key. An imported set
// is known to the catalogue by the import's own key; the import recorded the key in the set's
// header, and a header naming another is another set, however alike. An import made before
// that was recorded leaves only the layout to go by: its catalogue was read from the set's own
// index lines, and the line of each chosen path stands in the set file a little after the
// place the catalogue stored for it, with that place in its "doffset". A line there that
// differs from the chosen one by a byte or two is the line damaged, not another set.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qr::bundle {

enum class set_match {
  same,     // the file holds the set
  other,    // the file holds another set
  unknown,  // the file cannot tell (unreadable, a damaged header, no place to look at)
};

struct set_identity {
  set_match match = set_match::unknown;
  std::string held_key;  // the key in the file's header; empty when it has none
  // Chosen paths whose index line stands at their place damaged (the set is taken).
  std::vector<std::string> damaged_lines;
};

// A chosen path and its stored place in the set file.
struct chosen_place {
  std::string path;
  int64_t offset = -1;
};

// What the catalogue tells of its sets; a question left null is not asked.
struct set_catalogue {
  std::function<bool(const std::string& key)> keeps;  // whether it keeps a set under the key
  // Whether the set the restore names lists the path (null: any path differing from a chosen
  // one by a byte or two at its place is taken for that one's line damaged).
  std::function<bool(const std::string& path)> lists;
  // The header key an import recorded for the set it keeps under the key; nullopt for a
  // backup's set, or an import that recorded none.
  std::function<std::optional<std::string>(const std::string& key)> imported_from;
};

// `set_path`: the set file (a drive path, or a host path); `key`: the catalogue key the
// restore names; `places`: the chosen paths with a stored place in this file.
set_identity identify_set(const std::string& set_path, const std::string& key,
                          const std::vector<chosen_place>& places,
                          const set_catalogue& catalogue);

// What a restore says when the file holds another set, naming the file and both sets: "The
// backup set <path> holds the set <held>, not the set <key> the restore job was made for".
std::string other_set_text(const std::string& set_path, const std::string& key,
                           const set_identity& found);

}  // namespace qr::bundle
