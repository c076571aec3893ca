// The library's one export, which the engine finds by name, and the components it carries,
// connected when the library is loaded.

#include "plugins/sysstate/component_hooks.h"
#include "plugins/sysstate/sysstate_entry.h"

namespace {

[[maybe_unused]] const bool components_installed = [] {
  qr::sysstate::install_components();
  return true;
}();

}  // namespace

extern "C" __attribute__((visibility("default"))) int operation(qr::bundle::BUNDLE_TRANSPORT_S* t) {
  return qr::sysstate::operation(t);
}
