#pragma once
// Whether a set file holds the set a restore was made for. A restore script names that set by
// its catalogue key (its index path) and chooses items by the places the catalogue stored for
// them; run against another set file (the set was replaced, or another one was put in its
// place under its name, by this program folder or any other) it would read other data at
// those places.
//
// Every set carries a key in its header ("id="): the key of the backup that wrote it. The
// catalogue records that key for each set it keeps: a backup's row is its own key, an
// import's row the key it read in the header of the set it imported. A header naming another
// key than the one recorded is another set, however alike its items are, whoever made it. Only
// an import made before its rows recorded the key leaves the layout to go by: its catalogue
// was read from the set's own index lines, and the line of each chosen path stands in the set
// file a little after the place the catalogue stored for it, with that place in its
// "doffset". A line there that differs from the chosen one by a byte or two is the line
// damaged, not another set.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "catalog/imported_set_record.h"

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

// Enough chosen places to tell an imported set from another: a set file is not read through
// once for each of a very long selection.
inline constexpr size_t enough_chosen_places = 256;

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
  // What the catalogue records of the set it keeps under the key: which header key it stands
  // for.
  std::function<catalog::recorded_set(const std::string& key)> recorded;
};

// `set_path`: the set file (a drive path, or a host path); `key`: the catalogue key the
// restore names; `places`: the chosen paths with a stored place in this file.
set_identity identify_set(const std::string& set_path, const std::string& key,
                          const std::vector<chosen_place>& places,
                          const set_catalogue& catalogue);

// What a restore or a verify says when the file holds another set, naming the file and both
// sets: "The backup set <path> holds the set <held>, not the set <key> the <job> job was made
// for" (`job`: "restore", "verify").
std::string other_set_text(const std::string& set_path, const std::string& key,
                           const set_identity& found, const char* job);

}  // namespace qr::bundle
