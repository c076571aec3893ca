/*
 * Builds both texts by appending fixed pieces and numbers to one string; name and path pass
 * through the index escaping, and numbers go through to_chars, which ignores the locale.
 */
#include "engine/item/file_index_text.h"

#include <charconv>

#include "engine/bundle/index_escape.h"

namespace qr::engine {
namespace {

template <typename Number>
void put_number(std::string& out, Number n) {
  // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars cannot run
  // out of room.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

// ` key="value"` of a number.
template <typename Number>
void put_value(std::string& out, std::string_view key, Number n) {
  // The key brings its leading space and opening quote: ` seq="` with 7 gives ` seq="7"`.
  out += key;
  put_number(out, n);
  out += '"';
}

}  // namespace

std::string file_index_line(std::string_view name, std::string_view path, const index_numbers& n) {
  std::string out;
  // Only a starting size: escapes that lengthen a name make the string grow.
  out.reserve(160 + name.size() + path.size());
  out += "<file name=\"";
  bundle::index_escape_append(out, name);
  out += "\" path=\"";
  bundle::index_escape_append(out, path);
  out += '"';
  put_value(out, " fsize=\"", n.fsize);
  put_value(out, " ftime=\"", n.ftime);
  put_value(out, " fattr=\"", n.fattr);
  put_value(out, " doffset=\"", n.doffset);
  put_value(out, " icon=\"", n.icon);
  put_value(out, " seq=\"", n.seq);
  put_value(out, " nonselect=\"", n.nonselect);
  put_value(out, " filetype=\"", n.filetype);
  out += '>';
  return out;
}

std::string size_and_time_text(int64_t fsize, uint32_t ftime) {
  std::string out = "<file size=\"";
  put_number(out, fsize);
  out += "\" time=\"";
  put_number(out, ftime);
  out += "\"> </file>";
  return out;
}

}  // namespace qr::engine
