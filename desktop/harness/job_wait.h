#pragma once
// Waiting for the harness's service to have no job running: tests that start jobs wait before
// they start one (another test's job may still run) and after it.

#include <chrono>
#include <thread>

#include "control/control_client.h"

namespace qr::gui_test {

// Whether the engine reported no job in progress within a minute.
inline bool job_ends(control::client& c) {
  for (int i = 0; i < 600; ++i) {
    _QR_STATUS status{};
    if (c.GetStatus(status) == control::s_ok && status.JobInProgress == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace qr::gui_test
