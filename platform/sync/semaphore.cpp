#include "platform/sync/semaphore.h"

#include <new>

#include "platform/sync/segment.h"

namespace qr::sync {

using detail::semaphore_body;

status semaphore::create(std::string_view name, int32_t initial, int32_t maximum,
                         group_access access) {
  if (maximum <= 0 || initial < 0 || initial > maximum) return status::invalid_argument;
  detail::segment_request request(detail::object_kind::semaphore, name);
  request.access = access;
  request.initialise = [&](detail::segment& s) {
    new (s.body<semaphore_body>()) semaphore_body{{initial}, maximum};
  };
  return detail::open_segment(request, segment_);
}

status semaphore::open(std::string_view name, object_home home) {
  return detail::open_existing(detail::object_kind::semaphore, name, home, segment_);
}

status semaphore::release(int32_t count, int32_t* previous) {
  if (!segment_) return status::not_open;
  if (count <= 0) return status::invalid_argument;
  semaphore_body* s = segment_->body<semaphore_body>();
  int32_t now = s->count.load();
  do {
    if (count > s->maximum - now) return status::too_many_posts;
  } while (!s->count.compare_exchange_weak(now, now + count));
  if (previous) *previous = now;
  segment_->announce_change();
  return status::ok;
}

}  // namespace qr::sync
