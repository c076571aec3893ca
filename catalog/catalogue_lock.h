#pragma once
// The catalogue's lock: the library's exported functions hold it for the whole of each call
// (catalog_state.h). Whoever holds it also acts as the service (platform/security's
// service_scope): the catalogue's tables and job folders are the service's, made and written
// by it alone, also while a job thread that acts as its user records its set into them. A
// thread that acts as itself (a desktop program's, the service's own) holds the lock and
// nothing else changes.

#include <mutex>
#include <optional>

#include "platform/security/thread_identity.h"

namespace qr::catalog {

class catalogue_lock {
 public:
  void lock() {
    mutex_.lock();
    as_service_.emplace();
  }
  void unlock() {
    as_service_.reset();
    mutex_.unlock();
  }

 private:
  std::mutex mutex_;
  std::optional<sec::service_scope> as_service_;  // while held, on the holder's thread
};

}  // namespace qr::catalog
