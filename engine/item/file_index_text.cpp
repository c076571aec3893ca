#include "engine/item/file_index_text.h"

#include <charconv>

#include "engine/bundle/index_escape.h"

namespace qr::engine {
namespace {

template <typename Number>
void put_number(std::string& out, Number n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

// ` key="value"` of a number.
template <typename Number>
void put_value(std::string& out, std::string_view key, Number n) {
  out += key;
  put_number(out, n);
  out += '"';
}

}  // namespace

std::string file_index_line(const file_index_values& v) {
  std::string out;
  out.reserve(160 + v.name.size() + v.path.size());
  out += "<file name=\"";
  bundle::index_escape_append(out, v.name);
  out += "\" path=\"";
  bundle::index_escape_append(out, v.path);
  out += '"';
  put_value(out, " fsize=\"", v.fsize);
  put_value(out, " ftime=\"", v.ftime);
  put_value(out, " fattr=\"", v.fattr);
  put_value(out, " doffset=\"", v.doffset);
  put_value(out, " icon=\"", v.icon);
  put_value(out, " seq=\"", v.seq);
  out += " nonselect=\"0\"";
  put_value(out, " filetype=\"", v.filetype);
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
