#include "engine/plugin_list.h"

#include <cstring>

namespace qr::engine {

int bind_plugins(_QR_PLUGINS& list) {
  std::memset(&list, 0, sizeof list);
  return 0;
}

void unbind_plugins(_QR_PLUGINS& list) { std::memset(&list, 0, sizeof list); }

}  // namespace qr::engine
