/*
 * Keeps one process-wide system record, zero until GetSysStructVal stores the NT platform value.
 */
#include "plugins/sysstate/system_info.h"

namespace qr::sysstate {

int GetSysStructVal(_SYSINFO* info) {
  if (info != nullptr) info->platform_id = platform_win32_nt;
  return 1;
}

_SYSINFO& siStruct() {
  static _SYSINFO record{};
  return record;
}

}  // namespace qr::sysstate
