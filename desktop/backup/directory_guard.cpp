/*
 * Reads one number from the local machine's platform settings key and reports whether it is
 * nonzero; a key or value that cannot be read counts as false.
 */
#include "desktop/backup/directory_guard.h"

#include <cstdint>

#include "platform/fs/special_folders.h"
#include "platform/registry/reg_key.h"

namespace qr::desktop {

bool directory_restore_mode() {
  reg::key k;
  uint32_t mode = 0;
  if (reg::key::open(reg::hive::local_machine, fs::platform_settings_key, k) != reg::ok ||
      k.query_dword(directory_restore_mode_value, mode) != reg::ok)
    return false;
  return mode != 0;
}

}  // namespace qr::desktop
