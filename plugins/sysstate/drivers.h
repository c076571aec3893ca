#pragma once
// The work of the backup and restore requests for "sysstate://System State".

#include "engine/bundle/transport_record.h"

namespace qr::sysstate {

// Stages and hands over every component, writes the index records and catalogue entries,
// stores the control file last and records the totals. 1 when it ran to its end, -1 when a
// stop request ended it (then no control file is stored and nothing is recorded).
int backup_system_state(bundle::BUNDLE_TRANSPORT_S& t);

// Runs after the control file came back: restores the staged components, sets iSysState to 2
// and empties the staging folder. -1 when stopped before it started or when the control file
// is missing.
int restore_system_state(bundle::BUNDLE_TRANSPORT_S& t);

// Whether a stop was asked for.
bool stop_requested();

}  // namespace qr::sysstate
