#include "devices/worker_thread.h"

#include <chrono>
#include <system_error>

namespace qr {

worker_thread::~worker_thread() {
  if (thread_.joinable()) thread_.join();
}

bool worker_thread::start() {
  if (running_.load()) return false;
  if (thread_.joinable()) thread_.join();  // the last run has ended
  running_.store(true);
  try {
    thread_ = std::thread([this] {
      run();
      running_.store(false);
    });
  } catch (const std::system_error&) {
    running_.store(false);
    return false;
  }
  return true;
}

void worker_thread::stop() {
  if (running_.load()) {
    signal(worker_stop);
    while (running_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (thread_.joinable()) thread_.join();
}

}  // namespace qr
