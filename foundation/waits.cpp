#include "foundation/waits.h"

#include <chrono>
#include <thread>

#include "platform/process/thread_messages.h"

namespace qr {

void sleep_seconds(int n) {
  if (n > 0) std::this_thread::sleep_for(std::chrono::seconds(n));
}

void wait_seconds(int n) {
  for (int round = 0; round < 10 * n; ++round) {
    pump_messages();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void pump_messages() {
  proc::thread_message message;
  while (proc::peek_message(message)) {
    if (message.id == proc::quit_message) break;
    proc::dispatch_message(message);
  }
}

}  // namespace qr
