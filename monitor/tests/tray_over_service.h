#pragma once
// The tray's icon over an engine connection of the test's own to the harness's service, and
// its connection made as the tray makes it.

#include <chrono>
#include <memory>

#include "control/control_client.h"
#include "desktop/harness/wx_session.h"
#include "monitor/engine_connection.h"
#include "monitor/tray_icon.h"

namespace qr::monitor {

struct tray_over_service {
  // Reaches the bus and makes the icon; false without a bus.
  bool open() {
    if (!connection.connect()) return false;
    engine = std::make_unique<engine_connection>(connection);
    icon = std::make_unique<tray_icon>(*engine, [](int) {});
    return true;
  }
  // Connects to the service as the tray does: its answer (0 connected), or -1 when none came
  // within a minute.
  int connect(gui_test::wx_session& wx) {
    int result = 1;
    engine->connect([&](int r) { result = r; });
    if (!wx.pump_until([&] { return result != 1; }, std::chrono::milliseconds(60000))) return -1;
    return result;
  }

  control::client connection;
  std::unique_ptr<engine_connection> engine;
  std::unique_ptr<tray_icon> icon;
};

}  // namespace qr::monitor
