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
  for (char c : value) {
    if (c == '&')
      out += amp;
    else if (c == '"')
      out += quot;
    else
      out += c;
  }
  return out;
}

std::string index_unescape(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  const std::string_view v(value);
  for (size_t i = 0; i < v.size();) {
    if (v.substr(i, amp.size()) == amp) {
      out += '&';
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
