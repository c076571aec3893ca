#pragma once
// The handle of a kernel object that threads can wait on (event, semaphore, mutex).
//
// A handle is empty until a create or open succeeds. Copying a handle duplicates it: both
// refer to the same object, which lives while any handle of any process refers to it (a
// process that is killed lets go of its objects all the same; see segment.h for how).
// Closing (or destroying) the last handle of a process lets go of the object for that
// process. A handle may be used by several threads at once; closing it while another thread
// waits on it is the caller's error.

#include <memory>

namespace qr::sync {

namespace detail {
class segment;
}

class waitable {
 public:
  waitable() = default;
  virtual ~waitable() = default;
  waitable(const waitable&) = default;
  waitable& operator=(const waitable&) = default;
  waitable(waitable&&) noexcept = default;
  waitable& operator=(waitable&&) noexcept = default;

  bool valid() const { return static_cast<bool>(segment_); }
  void close() { segment_.reset(); }
  // Whether the object is still the one its name stands for: a watcher (open_to_watch) of an
  // object whose owner let go of it keeps waiting on the old one until it opens it again.
  bool current() const;

  // Internal: the object's shared memory, for the wait functions.
  detail::segment* shared() const { return segment_.get(); }

 protected:
  std::shared_ptr<detail::segment> segment_;
};

}  // namespace qr::sync
