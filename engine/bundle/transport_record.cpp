#include "engine/bundle/transport_record.h"

#include <cctype>
#include <cstring>

namespace qr::bundle {

const char* item_path_without_tag(const char* path) {
  if (path == nullptr) return "";
  const char* at = path;
  if (*at == '$') {
    const char* close = std::strchr(at + 1, '$');
    if (close != nullptr) at = close + 1;
  }
  // A scheme is a run of letters, digits, '+', '-' or '.' before "://".
  const char* p = at;
  while (std::isalnum(uint8_t(*p)) || *p == '+' || *p == '-' || *p == '.') ++p;
  if (p != at && std::strncmp(p, "://", 3) == 0) at = p + 3;
  return at;
}

}  // namespace qr::bundle
