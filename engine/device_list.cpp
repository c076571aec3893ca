#include "engine/device_list.h"

#include <cstddef>
#include <cstring>

#include "devices/device_list.h"

namespace qr::engine {
namespace {

// The device layer keeps the list in a record of its own with the interface's layout; the two
// are copied byte for byte.
static_assert(sizeof(dev::QR_DEVICES) == sizeof(_QR_DEVICES));
static_assert(offsetof(dev::QR_DEVICES, caps) == offsetof(_QR_DEVICES, caps) &&
              offsetof(dev::QR_DEVICES, totspace) == offsetof(_QR_DEVICES, totspace) &&
              offsetof(dev::QR_DEVICES, id) == offsetof(_QR_DEVICES, id) &&
              offsetof(dev::QR_DEVICES, manuf) == offsetof(_QR_DEVICES, manuf));

void copy_out(const dev::QR_DEVICES& from, _QR_DEVICES& to) { std::memcpy(&to, &from, sizeof to); }

}  // namespace

void ensure_device_list(_QR_DEVICES& list) {
  dev::QR_DEVICES table{};
  dev::build_device_list(table);
  copy_out(table, list);
}

void rebuild_device_list(_QR_DEVICES& list) {
  dev::forget_device_list();
  ensure_device_list(list);
}

void refresh_device_entry(_QR_DEVICES& list, int entry) {
  dev::QR_DEVICES table{};
  dev::build_device_list(table);
  dev::refresh_device_entry(table, entry);
  copy_out(table, list);
}

}  // namespace qr::engine
