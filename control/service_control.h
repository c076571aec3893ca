#pragma once
// The service's state, and stopping it, as the desktop programs ask for them. Where systemd
// manages the service (a systemd system and no private bus in QR_BUS_ADDRESS) both go through
// systemd's own D-Bus interface on the system bus, which decides who may stop the unit;
// elsewhere the state is whether the service holds its bus name, and the stop is the service's
// own Close (which only administrators may call).

#include "control/control_client.h"
#include "control/result_codes.h"

namespace qr::control {

enum class service_state { running, starting, stopping, stopped, unknown };

// Whether systemd manages the service here.
bool systemd_manages_service();

service_state query_service_state(client& connection);

// Asks the service to stop; the caller watches the state for the end (with a timer, never a
// wait on the user-interface thread). S_OK when the request was taken.
hresult stop_service(client& connection);

}  // namespace qr::control
