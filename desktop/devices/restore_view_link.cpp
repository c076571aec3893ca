/*
 * Builds the one shared link on first call, with nothing set.
 */
#include "desktop/devices/restore_view_link.h"

namespace qr::desktop::devices {

restore_view_link& restore_view() {
  static restore_view_link link;
  return link;
}

}  // namespace qr::desktop::devices
