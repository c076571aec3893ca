/*
 * Hands out one shared selection state, built thread-safely on first call.
 */
#include "desktop/backup/selection_globals.h"

namespace qr::desktop {

selection_globals& selection_state() {
  static selection_globals globals;
  return globals;
}

}  // namespace qr::desktop
