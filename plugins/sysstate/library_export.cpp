// The library's one export, which the engine finds by name.

#include "plugins/sysstate/sysstate_entry.h"

extern "C" __attribute__((visibility("default"))) int operation(qr::bundle::BUNDLE_TRANSPORT_S* t) {
  return qr::sysstate::operation(t);
}
