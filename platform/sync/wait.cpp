#include "platform/sync/wait.h"

#include <cerrno>

#include "platform/sync/futex.h"
#include "platform/sync/segment.h"

namespace qr::sync {
namespace {

using detail::object_kind;
using detail::segment;

// While a wait-any includes a mutex, its owner's death wakes nobody (only the mutex's own
// waiters are woken by the kernel), so the wait looks again this often.
constexpr uint32_t mutex_recheck_ms = 50;

enum class grab { taken, abandoned, not_yet, invalid };

grab take_mutex(segment& s, bool wait, const detail::deadline& until) {
  pthread_mutex_t* hold = &s.body<detail::mutex_body>()->hold;
  int rc;
  if (!wait) {
    rc = pthread_mutex_trylock(hold);
  } else if (until.is_never()) {
    rc = pthread_mutex_lock(hold);
  } else {
    const timespec at = until.absolute();
    rc = pthread_mutex_clocklock(hold, CLOCK_MONOTONIC, &at);
  }
  if (rc == EOWNERDEAD) {
    pthread_mutex_consistent(hold);
    s.local_holds.fetch_add(1);
    return grab::abandoned;
  }
  if (rc == 0) {
    s.local_holds.fetch_add(1);
    return grab::taken;
  }
  return rc == EBUSY || rc == ETIMEDOUT ? grab::not_yet : grab::invalid;
}

// Takes the object when it is signalled. `generation` is a manual-reset event's set count
// when the wait began: a set since then released this waiter.
grab try_take(segment& s, uint32_t generation) {
  switch (s.header()->kind) {
    case object_kind::event: {
      detail::event_body* e = s.body<detail::event_body>();
      if (e->manual_reset) {
        return e->signaled.load() || e->generation.load() != generation ? grab::taken
                                                                        : grab::not_yet;
      }
      uint32_t set = 1;
      return e->signaled.compare_exchange_strong(set, 0) ? grab::taken : grab::not_yet;
    }
    case object_kind::semaphore: {
      detail::semaphore_body* sem = s.body<detail::semaphore_body>();
      int32_t count = sem->count.load();
      while (count > 0) {
        if (sem->count.compare_exchange_weak(count, count - 1)) return grab::taken;
      }
      return grab::not_yet;
    }
    case object_kind::mutex:
      return take_mutex(s, false, detail::deadline::never());
    default:
      return grab::invalid;
  }
}

// Whether a wait may look at the object: one opened read-only (watched) only when taking it
// changes nothing, a manual-reset event.
bool waitable_here(segment& s) {
  return s.writable() ||
         (s.header()->kind == object_kind::event && s.body<detail::event_body>()->manual_reset);
}

uint32_t generation_of(segment& s) {
  return s.header()->kind == object_kind::event ? s.body<detail::event_body>()->generation.load()
                                                : 0;
}

}  // namespace

bool waitable::current() const { return segment_ && segment_->named(); }

uint32_t wait_one(waitable& object, uint32_t milliseconds) {
  segment* s = object.shared();
  if (!s || !waitable_here(*s)) return wait_failed;
  if (s->header()->kind == object_kind::mutex && milliseconds != 0) {
    // The mutex's own lock lets the kernel wake us when its owner dies.
    switch (take_mutex(*s, true, detail::deadline::after_ms(milliseconds))) {
      case grab::taken:
        return wait_object_0;
      case grab::abandoned:
        return wait_abandoned_0;
      case grab::not_yet:
        return wait_timeout;
      default:
        return wait_failed;
    }
  }
  waitable* list[] = {&object};
  return wait_any(list, milliseconds);
}

uint32_t wait_any(std::span<waitable* const> objects, uint32_t milliseconds) {
  const size_t n = objects.size();
  if (n == 0 || n > maximum_wait_objects) return wait_failed;
  // On the stack: a wait allocates nothing.
  segment* segments[maximum_wait_objects];
  std::atomic<uint32_t>* words[maximum_wait_objects];
  uint32_t generations[maximum_wait_objects];
  uint32_t seen[maximum_wait_objects];
  bool has_mutex = false;
  for (size_t i = 0; i < n; ++i) {
    if (!objects[i] || !objects[i]->shared() || !waitable_here(*objects[i]->shared()))
      return wait_failed;
    segments[i] = objects[i]->shared();
    words[i] = &segments[i]->header()->sequence;
    generations[i] = generation_of(*segments[i]);
    has_mutex = has_mutex || segments[i]->header()->kind == object_kind::mutex;
  }
  const detail::deadline until = detail::deadline::after_ms(milliseconds);
  for (;;) {
    // Read the words before looking, so a change after the look ends the sleep at once.
    for (size_t i = 0; i < n; ++i) seen[i] = words[i]->load();
    for (size_t i = 0; i < n; ++i) {
      switch (try_take(*segments[i], generations[i])) {
        case grab::taken:
          return wait_object_0 + uint32_t(i);
        case grab::abandoned:
          return wait_abandoned_0 + uint32_t(i);
        case grab::invalid:
          return wait_failed;
        case grab::not_yet:
          break;
      }
    }
    if (until.passed()) return wait_timeout;
    detail::futex_wait_any(std::span(words, n), std::span(seen, n),
                           has_mutex ? until.capped_ms(mutex_recheck_ms) : until);
  }
}

}  // namespace qr::sync
