#include "platform/sync/mutex.h"

#include <cerrno>

#include "platform/sync/segment.h"

namespace qr::sync {

using detail::mutex_body;

status mutex::create(std::string_view name, bool initially_owned) {
  detail::segment_request request(detail::object_kind::mutex, name);
  bool made = true;
  request.initialise = [&](detail::segment& s) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    if (pthread_mutex_init(&s.body<mutex_body>()->hold, &attr) != 0) made = false;
    pthread_mutexattr_destroy(&attr);
  };
  status result = detail::open_segment(request, segment_);
  if (result == status::ok && !made) {
    segment_.reset();
    return status::failed;
  }
  if (result == status::ok && initially_owned &&
      pthread_mutex_lock(&segment_->body<mutex_body>()->hold) == 0) {
    segment_->local_holds.fetch_add(1);
  }
  return result;
}

status mutex::open(std::string_view name, object_home home) {
  return detail::open_existing(detail::object_kind::mutex, name, home, segment_);
}

status mutex::release() {
  if (!segment_) return status::not_open;
  const int rc = pthread_mutex_unlock(&segment_->body<mutex_body>()->hold);
  if (rc == EPERM) return status::not_owner;
  if (rc != 0) return status::failed;
  segment_->local_holds.fetch_sub(1);
  segment_->announce_change();  // for threads that wait on several objects at once
  return status::ok;
}

}  // namespace qr::sync
