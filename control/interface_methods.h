#pragma once
// The control interface's methods with their signatures, in their fixed order (the order is
// part of the interface: clients compiled against it count on it), and the event interface.

#include "platform/ipc/bus_server.h"

namespace qr::control {

// The control interface's methods, in order: the 40 the interface always had, then the
// service's later ones (the changes of the catalogue and of the job logs that the service makes
// for its callers, a job handed over with its script, the full erase, a member's own folder).
const ipc::interface_spec& control_methods();
// Advise and Unadvise.
const ipc::interface_spec& event_methods();

}  // namespace qr::control
