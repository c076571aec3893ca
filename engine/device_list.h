#pragma once
// The device list as the control interface passes it, from the device layer's list: the
// process builds it once and hands that copy out again; only a rebuild or the refresh of one
// entry changes it.

#include "control/control_records.h"

namespace qr::engine {

// Copies the process's list into `list`, building it first when this process has none.
void ensure_device_list(_QR_DEVICES& list);
// Builds the list again from the devices as they are now.
void rebuild_device_list(_QR_DEVICES& list);
// Reads entry `entry` again (nothing for a number outside the list) and blanks the command
// area.
void refresh_device_entry(_QR_DEVICES& list, int entry);

}  // namespace qr::engine
