#pragma once
// Connects the tray's engine connection to the harness's service as the tray does, and waits
// for its answer.

#include <chrono>

#include "desktop/harness/wx_session.h"
#include "monitor/engine_connection.h"

namespace qr::monitor {

// The connection's answer (0: connected), or -1 when none came within a minute.
inline int connect_engine(engine_connection& engine, gui_test::wx_session& wx) {
  int result = 1;
  engine.connect([&](int r) { result = r; });
  if (!wx.pump_until([&] { return result != 1; }, std::chrono::milliseconds(60000))) return -1;
  return result;
}

}  // namespace qr::monitor
