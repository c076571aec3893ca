#pragma once
// The system information record the plug-in reads: the operating system's platform
// identifier, 2 for the NT family. This system always reports the NT family, so every NT
// branch of the system-state work runs.

#include <cstdint>

namespace qr::sysstate {

inline constexpr int32_t platform_win32_nt = 2;

struct _SYSINFO {
  int32_t platform_id;
};

// Refreshes the record; answers 1.
int GetSysStructVal(_SYSINFO* info);
// The record the drivers read, refreshed at binding and before the boot-file step.
_SYSINFO& siStruct();

}  // namespace qr::sysstate
