#include "desktop/app/detached_work.h"

#include <atomic>
#include <thread>

namespace qr::desktop {
namespace {

std::atomic<int> threads{0};

}  // namespace

void detached_work::start(std::function<void()> work) {
  // Counted before the thread exists, so that an end asking at once sees it.
  ++threads;
  try {
    std::thread([work = std::move(work)]() mutable {
      work();
      work = nullptr;  // what it captured goes while it still counts
      --threads;
    }).detach();
  } catch (...) {
    --threads;
    throw;
  }
}

int detached_work::running() { return threads; }

}  // namespace qr::desktop
