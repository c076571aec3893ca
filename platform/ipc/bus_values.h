#pragma once
// The values of the control interface in sd-bus messages, and opening a connection, for both
// sides of the bus (the service's bus_server and its clients).

#include <systemd/sd-bus.h>

#include <string>
#include <vector>

#include "platform/ipc/bus_server.h"

namespace qr::ipc {

// Reads every argument of `m` (its whole signature); false on a kind the interface never
// passes or a malformed message.
bool read_values(sd_bus_message* m, std::vector<bus_value>& values);
bool append_values(sd_bus_message* m, const std::vector<bus_value>& values);

// A started connection to the bus at `address`, or to the system bus when it is empty;
// nullptr on failure. The caller owns the reference.
sd_bus* open_bus(const std::string& address);

}  // namespace qr::ipc
