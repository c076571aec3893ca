#include "platform/sync/object_name.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace qr::sync {
namespace {

constexpr std::string_view global_prefix = "Global\\";
constexpr std::string_view local_prefix = "Local\\";
// File names are at most 255 bytes; escaped names longer than this are hashed.
constexpr size_t max_escaped = 200;

bool plain_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.';
}

// '-' separates the namespace from the name, so it is escaped like every other character
// that is not plain; the mapping stays one-to-one.
std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (plain_char(c)) {
      out += char(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string hashed(std::string_view text) {
  uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  char out[24];
  std::snprintf(out, sizeof out, "%%%016llx", static_cast<unsigned long long>(h));
  return out;
}

}  // namespace

std::string_view strip_session_prefix(std::string_view object_name) {
  if (object_name.starts_with(global_prefix)) return object_name.substr(global_prefix.size());
  if (object_name.starts_with(local_prefix)) return object_name.substr(local_prefix.size());
  return object_name;
}

std::string object_file_name(std::string_view object_name) {
  const std::string_view name = strip_session_prefix(object_name);
  if (name.size() > max_object_name) return {};
  const char* space = std::getenv("QR_OBJECT_NAMESPACE");
  std::string escaped = escape(name);
  if (escaped.size() > max_escaped) escaped = hashed(name);
  std::string space_part = escape(space ? space : "");
  if (space_part.size() > max_escaped / 2) space_part = hashed(space);
  return "qr-" + space_part + "-" + escaped;
}

}  // namespace qr::sync
