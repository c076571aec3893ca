#include "devices/device_tubes.h"

#include <memory>

#include "devices/shared_memory_tube.h"
#include "devices/socket_tube.h"

namespace qr {

void register_device_tubes() {
  set_tube_kinds({[]() -> std::unique_ptr<tube> { return std::make_unique<shared_memory_tube>(); },
                  []() -> std::unique_ptr<tube> { return std::make_unique<socket_tube>(); }});
}

}  // namespace qr
