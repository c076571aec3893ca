#include "foundation/side_by_side.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace qr {

void run_side_by_side(size_t count, const std::function<void(size_t)>& step,
                      size_t least_per_thread) {
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t threads = std::min(cores, count / std::max<size_t>(1, least_per_thread));
  if (threads <= 1) {
    for (size_t i = 0; i < count; ++i) step(i);
    return;
  }
  // Steps are handed out one at a time: their costs differ (a cold inode, a cached one).
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t at; (at = next.fetch_add(1, std::memory_order_relaxed)) < count;) step(at);
  };
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  for (size_t i = 1; i < threads; ++i) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace qr
