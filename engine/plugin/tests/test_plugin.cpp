// A bundle plug-in for the tests: tag "$tst$test://", six option bytes, a description and a
// size for its items; it takes backup items of its own scheme and records every request it
// receives as "<letter>:<path>" lines, which the tests read through `recorded_requests`.
#include <cstring>
#include <string>

#include "engine/bundle/transport_record.h"

namespace {

std::string requests;

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* recorded_requests() {
  return requests.c_str();
}

extern "C" __attribute__((visibility("default"))) int operation(
    qr::bundle::BUNDLE_TRANSPORT_S* t) {
  requests += char(t->op);
  requests += ':';
  requests.append(t->path, strnlen(t->path, sizeof t->path));
  requests += '\n';
  switch (t->op) {
    case '?': {
      std::strcpy(t->tag, "$tst$test://");
      const unsigned char flags[] = {1, 0, 1, 1, 0, 1};
      std::memcpy(t->options, flags, sizeof flags);
      return 0;
    }
    case 'P':
      std::strcpy(t->description, "test://Test items");
      return 0;
    case 'S':
      if (std::strstr(t->path, "test://") == nullptr) return 1;
      t->file_count = 3;
      t->byte_count = 300;
      return 0;
    case 'B':
      return std::strncmp(t->path, "test://", 7) == 0 ? 0 : 1;
    case 'R':
    case 'V':
    case 'I':
      return 0;
    default:
      return 1;
  }
}
