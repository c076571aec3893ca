/*
 * Draws identity numbers from one process-wide counter and keeps each thread's current number and
 * id record in thread-local storage, so reading them needs no lock.
 */
#include "platform/security/epoch/identity_epoch.h"

#include <atomic>

#include "platform/security/epoch/thread_ids.h"

namespace qr::sec {
namespace {

std::atomic<uint64_t> last_epoch{0};
thread_local uint64_t epoch = 0;  // 0 until the thread's identity is first named

}  // namespace

uint64_t renew_thread_epoch() {
  // The first number is 1, which leaves 0 to mean none yet.
  epoch = last_epoch.fetch_add(1, std::memory_order_relaxed) + 1;
  return epoch;
}

uint64_t thread_epoch() { return epoch != 0 ? epoch : renew_thread_epoch(); }

void restore_thread_epoch(uint64_t earlier) { epoch = earlier; }

thread_ids& this_thread_ids() {
  thread_local thread_ids ids;
  return ids;
}

}  // namespace qr::sec
