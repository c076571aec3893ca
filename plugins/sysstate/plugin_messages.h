#pragma once
// The plug-in's messages: a line of at most 511 characters, the request's word in front
// ("Backup: ", "Import: ", "Restore: ", "Verify: "), handed to the transport's message slot.
// Dropped while the engine is not initialised. Longer texts are cut.

#include "engine/bundle/transport_record.h"

namespace qr::sysstate {

void plugin_message(int level, bundle::BUNDLE_TRANSPORT_S& t, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// A progress message (level -1).
void transport_message(bundle::BUNDLE_TRANSPORT_S& t, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Copies a status text into the running job's status.
void set_status(const char* text);

}  // namespace qr::sysstate
