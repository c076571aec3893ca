#pragma once
// The engine's table of bound bundles and the list clients read of it: the plug-in libraries
// of the fixed list found in the program's plug-in folder, then the engine's own bundles.

#include "control/control_records.h"

namespace qr::engine {

// Binds the plug-ins of the engine's fixed list and the engine's own bundles and fills the
// client list; returns how many plug-in libraries were bound.
int bind_plugins(_QR_PLUGINS& list);
// Frees every bound plug-in and empties the list.
void unbind_plugins(_QR_PLUGINS& list);

}  // namespace qr::engine
