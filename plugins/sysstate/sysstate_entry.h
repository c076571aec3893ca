#pragma once
// The system-state plug-in's entry: bind (63) reports the tag, the component flags in the
// options block and makes the staging folder; backup (66), information (80), prepare (81),
// restore (82), size (83) and verify (86) answer only items of the "sysstate://" scheme; every
// other request is not this plug-in's (1).

#include <chrono>

#include "engine/bundle/transport_record.h"

namespace qr::sysstate {

int operation(bundle::BUNDLE_TRANSPORT_S* t);
// The pause before a backup starts, which lets the engine's progress show the preparation.
std::chrono::milliseconds& backup_pause();

}  // namespace qr::sysstate
