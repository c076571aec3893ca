/*
 * Sends the tape waits through an atomic hook: tape_sleep() calls the function set there, or
 * really pauses the thread if none is.
 */
#include "devices/tape/tape_waits.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace qr {
namespace {

std::atomic<tape_sleep_function> hook{nullptr};

}  // namespace

void set_tape_sleep(tape_sleep_function f) { hook = f; }

void tape_sleep(int milliseconds) {
  // One load serves both test and call, so a concurrent reset to null cannot come between them.
  if (tape_sleep_function f = hook.load()) {
    f(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace qr
