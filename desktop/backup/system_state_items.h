#pragma once
// What the "System State" node holds, as the engine's system-state plug-in reported it in the
// plug-in list: the components present, with "Boot Files" and "Performance Monitor
// Configuration" on the NT platform and "Windows Protected Files" when QRWPF says so. The
// components are shown, not picked one by one: the node selects them all.

#include <string>
#include <vector>

#include "control/control_records.h"

namespace qr::desktop {

struct system_state_entry {
  std::string text;
  int icon_kind = 0;  // the kind that chooses the entry's icon
};

// Whether the plug-in list holds the system-state plug-in.
bool has_system_state_plugin(const _QR_PLUGINS& plugins);

// The entries in list order. `platform` is the platform value (2 the NT platform, which this
// system reports); `qrwpf` the value of QRWPF (null when unset), which adds "Windows
// Protected Files" when it begins with "ON" in any case.
std::vector<system_state_entry> system_state_entries(const _QR_PLUGINS& plugins, int platform,
                                                     const char* qrwpf);

// The platform value of the running system.
int platform_value();

}  // namespace qr::desktop
