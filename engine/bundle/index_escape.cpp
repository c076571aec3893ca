/*
 * Escapes and unescapes the values of index lines. Unescaping undoes one level, so an escaped
 * value reads back as it was.
 */
#include "engine/bundle/index_escape.h"

#include <string_view>

namespace qr::bundle {
namespace {

constexpr std::string_view amp = "&amp;";
constexpr std::string_view quot = "&quot;";

}  // namespace

std::string index_escape(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  index_escape_append(out, value);
  return out;
}

void index_escape_append(std::string& out, std::string_view v) {
  // Names and paths seldom hold either character: every item stored asks for two.
  if (v.find_first_of("\"&") == std::string_view::npos) {
    out += v;
    return;
  }
  // A lone "&" is copied, but one that begins "&amp;" grows: "&amp;" becomes "&amp;amp;", its
  // "amp;" following unit by unit.
  for (size_t i = 0; i < v.size(); ++i) {
    const std::string_view rest = v.substr(i);
    if (rest[0] == '"')
      out += quot;
    else if (rest.starts_with(amp) || rest.starts_with(quot))
      out += amp;
    else
      out += rest[0];
  }
}

std::string index_unescape(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  const std::string_view v(value);
  for (size_t i = 0; i < v.size();) {
    if (v.substr(i, amp.size()) == amp) {
      out += '&';
      // Stepping over the whole escape keeps the restored "&" from being read again: "&amp;quot;"
      // gives "&quot;", not a double quote.
      i += amp.size();
    } else if (v.substr(i, quot.size()) == quot) {
      out += '"';
      i += quot.size();
    } else {
      out += v[i++];
    }
  }
  return out;
}

}  // namespace qr::bundle
