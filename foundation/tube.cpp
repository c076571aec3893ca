#include "foundation/tube.h"

#include <cstring>
#include <mutex>

namespace qr {
namespace {
std::mutex kinds_lock;
tube_kinds registered;

bool all_digits(const char* text) {
  for (; *text; ++text) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}
}  // namespace

int tube::control(char*, int) { return 0; }

void set_tube_kinds(const tube_kinds& kinds) {
  std::lock_guard<std::mutex> guard(kinds_lock);
  registered = kinds;
}

std::unique_ptr<tube> tube_for_name(const char* name) {
  if (!name) return nullptr;
  tube_maker maker = nullptr;
  {
    std::lock_guard<std::mutex> guard(kinds_lock);
    if (name[0] == ';') {
      maker = registered.shared_memory;
    } else if (const char* colon = std::strchr(name, ':')) {
      const bool excluded = (name[0] == 'a' || name[0] == 'b') && colon - name == 2;
      if (!excluded && all_digits(colon + 1)) maker = registered.socket;
    }
  }
  return maker ? maker() : nullptr;
}

}  // namespace qr
