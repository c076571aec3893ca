#include "engine/bundle/set_identity.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/bundle/bundle_format.h"
#include "engine/bundle/index_escape.h"
#include "engine/bundle/volume_header.h"
#include "foundation/file_handle.h"
#include "foundation/results.h"

namespace qr::bundle {
namespace {

// How far after its stored place a path's index line may stand: the place is where the set
// file stood when the line was made, and the stream still held up to its ring's bytes then.
constexpr size_t line_window = 256 * 1024;

// Up to `size` bytes of the file at `offset`.
std::vector<uint8_t> bytes_at(file_handle& file, int64_t offset, size_t size) {
  std::vector<uint8_t> bytes(size);
  if (file.seek(offset, file_handle::from_begin) != result_ok) return {};
  const int64_t got = file.read(bytes.data(), 1, size);
  bytes.resize(got > 0 ? size_t(got) : 0);
  return bytes;
}

enum class line_found { none, whole, damaged };

// Whether a line's place `held` can be the one its set stored, rather than `wanted` with a
// digit damaged: a line stands a little after its place, and a set file's places are where
// its writes ended, whole blocks of them, so a place off that grain is no place at all.
bool genuine_place(std::string_view held, std::string_view wanted, size_t line_at) {
  constexpr uint64_t grain = 512;
  uint64_t place = 0, want = 0;
  for (const char c : held) {
    if (c < '0' || c > '9') return false;
    place = place * 10 + uint64_t(c - '0');
  }
  for (const char c : wanted) want = want * 10 + uint64_t(c - '0');
  if (held.empty() || place > line_at || line_at - place >= line_window) return false;
  return want % grain != 0 || place % grain == 0;
}

// The value of `field` ("path=\"") in an index line, up to its closing quote; npos-free.
std::string_view field_value(std::string_view line, std::string_view field) {
  const size_t at = line.find(field);
  if (at == std::string_view::npos) return {};
  const size_t begin = at + field.size();
  const size_t end = line.find('"', begin);
  return line.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

// How many bytes two texts of one length differ in; a length apart counts as many.
size_t bytes_apart(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return SIZE_MAX;
  size_t apart = 0;
  for (size_t i = 0; i < a.size(); ++i) apart += a[i] != b[i];
  return apart;
}

// Whether an index line for `path` with that place stands in `window`: as written, or with a
// byte or two of its path or its place changed (a damaged line of that item, where another set
// would differ in more, or have no line there at all).
line_found place_holds_line(const std::vector<uint8_t>& window, const std::string& path,
                            int64_t offset, const set_catalogue& catalogue) {
  constexpr size_t damage_bytes = 2;
  const std::string_view text(reinterpret_cast<const char*>(window.data()), window.size());
  const std::string want_path = index_escape(path);
  const std::string want_place = std::to_string(uint32_t(offset));
  line_found found = line_found::none;
  for (const std::string_view opening : {std::string_view("<file "), std::string_view("<folder ")}) {
    for (size_t at = text.find(opening); at != std::string_view::npos;
         at = text.find(opening, at + 1)) {
      const size_t line_end = text.find('\0', at);
      const std::string_view line = text.substr(at, line_end - at);
      const std::string_view held_path = field_value(line, index_path_field);
      const std::string_view held_place = field_value(line, " doffset=\"");
      if (held_path == want_path && held_place == want_place) return line_found::whole;
      // Another item's line at the same place may differ from the chosen one's by as little.
      const bool path_near =
          !held_path.empty() && bytes_apart(held_path, want_path) <= damage_bytes &&
          !(catalogue.lists && catalogue.lists(index_unescape(std::string(held_path))));
      const bool place_near = bytes_apart(held_place, want_place) <= damage_bytes &&
                              !genuine_place(held_place, want_place, size_t(offset) + at);
      const bool fields_hit =
          (held_path.empty() || held_place.empty()) &&
          line.find("\"" + want_path + "\"") != std::string_view::npos &&
          line.find("=\"" + want_place + "\"") != std::string_view::npos;
      if ((held_path == want_path && place_near) || (held_place == want_place && path_near) ||
          fields_hit)
        found = line_found::damaged;
    }
  }
  return found;
}

}  // namespace

set_identity identify_set(const std::string& set_path, const std::string& key,
                          const std::vector<chosen_place>& places,
                          const set_catalogue& catalogue) {
  set_identity out;
  std::string_view path(set_path);
  for (const char* scheme : {"disk://", "disc://"})
    if (path.starts_with(scheme)) path.remove_prefix(std::strlen(scheme));
  file_handle file;
  if (file.open(unistr(std::string(path).c_str()), "rb") != result_ok) return out;
  const std::vector<uint8_t> head = bytes_at(file, 0, header_size + volume_header_size);
  if (head.size() < header_size + volume_header_size) return out;
  uint8_t raw[header_size];
  std::memcpy(raw, head.data(), header_size);
  const block_header first = decode_header(raw);
  if (first.tag != tag_volume || block_damaged(first)) return out;
  const uint8_t* payload = head.data() + header_size;
  out.held_key = volume_field(payload, volume_header_size, volume_field_id).substr(0, 8);
  if (out.held_key == key) {
    out.match = set_match::same;
    return out;
  }
  const catalog::recorded_set recorded =
      catalogue.recorded ? catalogue.recorded(key) : catalog::recorded_set{};
  // Without a catalogue to ask, or for an import made before its key was recorded, only the
  // layout can tell.
  const bool key_recorded =
      catalogue.recorded &&
      (recorded.kind != catalog::recorded_set::row::import || recorded.header_key.has_value());
  // The set the catalogue recorded is the one whose key it recorded, and no other, however
  // alike; a set it keeps no row of was never made or imported under the key.
  if (key_recorded && recorded.header_key != out.held_key) {
    out.match = set_match::other;
    return out;
  }
  // Of an import made before its key was recorded: another backup's set that the catalogue
  // keeps under its own key is that set, however alike.
  if (!key_recorded && catalogue.keeps && !out.held_key.empty() && catalogue.keeps(out.held_key)) {
    out.match = set_match::other;
    return out;
  }
  if (key_recorded) out.match = set_match::same;
  // The chosen lines tell a set imported before its key was recorded from another; of one
  // whose key was, they tell only where the set is damaged.
  for (const chosen_place& place : places) {
    if (place.offset < 0 || place.path.empty()) continue;
    switch (place_holds_line(bytes_at(file, place.offset, line_window), place.path, place.offset,
                             catalogue)) {
      case line_found::none:
        if (key_recorded) break;
        out.match = set_match::other;
        out.damaged_lines.clear();
        return out;
      case line_found::damaged:
        out.damaged_lines.push_back(place.path);
        [[fallthrough]];
      case line_found::whole:
        out.match = set_match::same;
        break;
    }
  }
  return out;
}

std::string other_set_text(const std::string& set_path, const std::string& key,
                           const set_identity& found, const char* job) {
  const std::string held =
      found.held_key.empty() ? "a set without a key" : "the set " + found.held_key;
  return "The backup set " + set_path + " holds " + held + ", not the set " + key + " the " + job +
         " job was made for";
}

}  // namespace qr::bundle
