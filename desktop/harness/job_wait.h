#pragma once
// Waiting for the harness's service to have no job running: tests that start jobs wait before
// they start one (another test's job may still run) and after it.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "control/control_client.h"

namespace qr::gui_test {

// Whether the engine reported no job in progress within five minutes (a job of a loaded
// machine's test takes seconds; the bound only ends a wait on a job that hangs). A call that
// fails is tried again on a new connection, and the failure says what the service last
// answered, so a job that never ends is told apart from a service that no longer answers.
inline ::testing::AssertionResult job_ends(control::client& c) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  std::string last = "no answer yet";
  while (std::chrono::steady_clock::now() < until) {
    _QR_STATUS status{};
    const control::hresult result = c.GetStatus(status);
    if (result == control::s_ok && status.JobInProgress == 0) return ::testing::AssertionSuccess();
    if (result == control::s_ok) {
      last = "a job in progress";
    } else {
      last = "the call failed: " + c.last_error();
      c.connect();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return ::testing::AssertionFailure() << "the service still reported " << last;
}

}  // namespace qr::gui_test
