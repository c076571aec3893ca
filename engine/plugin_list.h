#pragma once
// The engine's table of bound bundle plug-ins and the list clients read of it. No plug-in
// library is built yet, so nothing is bound: the list says so (no entries) and every item is
// left to the engine's own bundles.

#include "service/control_records.h"

namespace qr::engine {

// Binds the plug-ins of the engine's fixed list and fills the client list; returns how many
// were bound.
int bind_plugins(_QR_PLUGINS& list);
// Frees every bound plug-in and empties the list.
void unbind_plugins(_QR_PLUGINS& list);

}  // namespace qr::engine
