/*
 * Holds the shared parts table, constructed empty on the first call.
 */
#include "desktop/app/window/main_view.h"

namespace qr::desktop {

desktop_parts& parts() {
  static desktop_parts installed;
  return installed;
}

}  // namespace qr::desktop
