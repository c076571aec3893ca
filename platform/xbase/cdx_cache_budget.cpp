#include "platform/xbase/cdx_cache_budget.h"

#include <algorithm>
#include <atomic>

namespace qr::xbase {
namespace {

std::atomic<size_t> budget_bytes{cdx_cache_budget::default_bytes};
std::atomic<size_t> total_bytes{0};
std::atomic<size_t> holders{0};  // caches holding anything
std::atomic<size_t> total_need{0};

}  // namespace

void cdx_cache_budget::set(size_t bytes) { budget_bytes.store(bytes, std::memory_order_relaxed); }
size_t cdx_cache_budget::get() { return budget_bytes.load(std::memory_order_relaxed); }
size_t cdx_cache_budget::total() { return total_bytes.load(std::memory_order_relaxed); }

void cdx_cache_budget::report(size_t before, size_t after) {
  if (after >= before)
    total_bytes.fetch_add(after - before, std::memory_order_relaxed);
  else
    total_bytes.fetch_sub(before - after, std::memory_order_relaxed);
  if (before == 0 && after != 0) holders.fetch_add(1, std::memory_order_relaxed);
  if (before != 0 && after == 0) holders.fetch_sub(1, std::memory_order_relaxed);
}

void cdx_cache_budget::report_need(size_t before, size_t after) {
  if (after >= before)
    total_need.fetch_add(after - before, std::memory_order_relaxed);
  else
    total_need.fetch_sub(before - after, std::memory_order_relaxed);
}

size_t cdx_cache_budget::allowance(size_t own, size_t own_need) {
  const size_t budget = get();
  const size_t all = total();
  const size_t others = all > own ? all - own : 0;
  const size_t count = std::max<size_t>(holders.load(std::memory_order_relaxed), 1);
  // Each cache counts as needing one page more than it says, so that caches that need
  // nothing share evenly.
  const size_t need = std::max(total_need.load(std::memory_order_relaxed), own_need);
  const double part = double(own_need + 1) / double(need + count);
  // No more than one floor leaves for the others. With more caches than floor parts the
  // floor is an even share, so that the floors of all of them still fit the budget.
  const size_t floor = budget / std::max<size_t>(floor_parts, count);
  const size_t most = count > 1 ? budget - floor : budget;
  const size_t share = std::max(std::min(size_t(double(budget) * part), most), floor);
  return std::max(share, budget > others ? budget - others : 0);
}

size_t cdx_cache_budget::finished_limit() { return std::min(get() / 4 * 3, finished_room); }

}  // namespace qr::xbase
