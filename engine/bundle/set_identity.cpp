#include "engine/bundle/set_identity.h"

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

// Whether an index line for `path` with that place stands in `window`.
bool place_holds_line(const std::vector<uint8_t>& window, const std::string& path, int64_t offset) {
  const std::string_view text(reinterpret_cast<const char*>(window.data()), window.size());
  const std::string field = std::string(index_path_field) + index_escape(path) + "\"";
  const std::string place = " doffset=\"" + std::to_string(uint32_t(offset)) + "\"";
  for (size_t at = text.find(field); at != std::string_view::npos; at = text.find(field, at + 1)) {
    const size_t line_end = text.find('\0', at);
    if (text.substr(at, line_end - at).find(place) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

set_identity identify_set(const std::string& set_path, const std::string& key,
                          const std::string& place_path, int64_t offset) {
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
  } else if (offset >= 0 && !place_path.empty()) {
    out.match = place_holds_line(bytes_at(file, offset, line_window), place_path, offset)
                    ? set_match::same
                    : set_match::other;
  }
  return out;
}

std::string other_set_text(const std::string& set_path, const std::string& key,
                           const set_identity& found) {
  const std::string held =
      found.held_key.empty() ? "a set without a key" : "the set " + found.held_key;
  return "The backup set " + set_path + " holds " + held + ", not the set " + key +
         " the restore job was made for";
}

}  // namespace qr::bundle
