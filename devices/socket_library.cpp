#include "devices/socket_library.h"

#include <atomic>

namespace qr {
namespace {
// -1 would mean the start failed for good; on Linux the start cannot fail.
std::atomic<int> references{0};
}  // namespace

void wsa_acquire() {
  int now = references.load();
  while (now >= 0 && !references.compare_exchange_weak(now, now + 1)) {
  }
}

void wsa_release() {
  int now = references.load();
  while (now > 0 && !references.compare_exchange_weak(now, now - 1)) {
  }
}

bool wsa_started() { return references.load() > 0; }

}  // namespace qr
