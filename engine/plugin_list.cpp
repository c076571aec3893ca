#include "engine/plugin_list.h"

#include "engine/engine_bundles.h"
#include <cstring>

#include "engine/plugin/plugin_folder.h"
#include "engine/scan/internal_bundles.h"

namespace qr::engine {

int bind_plugins(_QR_PLUGINS& list) {
  // A second initialisation binds afresh rather than appending a second set of bundles.
  unbind_all(engine_plugin_table());
  plugins_init(engine_plugin_table(), plugin_folder_host(), internal_bundles(), list);
  return list.numplugins;
}

void unbind_plugins(_QR_PLUGINS& list) {
  unbind_all(engine_plugin_table());
  std::memset(&list, 0, sizeof list);
}

}  // namespace qr::engine
