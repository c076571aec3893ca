/*
 * Keeps an event's state in a segment: create and the two opens fill segment_, then set and reset
 * store into its body, answering not_open while segment_ is empty and access_denied when it is not
 * writable.
 */
#include "platform/sync/event.h"

#include <new>

#include "platform/sync/segment.h"

namespace qr::sync {

using detail::event_body;

status event::create(std::string_view name, reset_mode mode, bool initially_set,
                     group_access access) {
  detail::segment_request request(detail::object_kind::event, name);
  request.access = access;
  request.initialise = [&](detail::segment& s) {
    new (s.body<event_body>())
        event_body{{initially_set ? 1u : 0u}, mode == reset_mode::manual ? 1u : 0u, {0}};
  };
  return detail::open_segment(request, segment_);
}

status event::open(std::string_view name, object_home home) {
  return detail::open_existing(detail::object_kind::event, name, home, segment_);
}

status event::open_to_watch(std::string_view name, object_home home) {
  if (name.empty()) return status::not_found;
  detail::segment_request request(detail::object_kind::event, name);
  request.create = false;
  request.read_only = true;
  request.home = home;
  return detail::open_segment(request, segment_);
}

status event::set() {
  if (!segment_) return status::not_open;
  if (!segment_->writable()) return status::access_denied;
  event_body* e = segment_->body<event_body>();
  e->signaled.store(1);
  // Counts the sets of a manual-reset event, so one followed at once by a reset still leaves a
  // trace: signaled goes 0, 1, 0, but generation 4 becomes 5.
  if (e->manual_reset) e->generation.fetch_add(1);
  // Announced after the stores, so whoever reacts finds the new state.
  segment_->announce_change();
  return status::ok;
}

status event::reset() {
  if (!segment_) return status::not_open;
  if (!segment_->writable()) return status::access_denied;
  // Generation is kept and nothing is announced.
  segment_->body<event_body>()->signaled.store(0);
  return status::ok;
}

}  // namespace qr::sync
