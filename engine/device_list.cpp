/*
 * Passes the caller's list to the device layer to be filled or refreshed.
 */
#include "engine/device_list.h"

#include "devices/device_list.h"

namespace qr::engine {

void ensure_device_list(_QR_DEVICES& list) { dev::build_device_list(list); }

void rebuild_device_list(_QR_DEVICES& list) {
  // Without this the build would hand out the list already kept.
  dev::forget_device_list();
  ensure_device_list(list);
}

void refresh_device_entry(_QR_DEVICES& list, int entry) {
  dev::build_device_list(list);
  dev::refresh_device_entry(list, entry);
}

}  // namespace qr::engine
