#pragma once
// Learns that an engine job has ended, for the restore view's reload of its set list.
//
// The engine counts every job end in the JobsEnded word of its shared job state and then sets
// its manual-reset event "Global\QrJobEnded" (reset again when the next job is admitted). The
// watcher's thread compares the counter before and after each wait, so no end is lost: not to
// a short job whose reset and set fall between two looks, and not to another waiter. (The
// auto-reset "Global\QrJobComplete" is not used: the scheduler's runner takes its signals.)
//
// Neither object need exist when the watcher starts, nor be open to this user: the engine
// makes the event at its first job, and a service may keep its objects from the desktop's
// group. The thread tries to open them (the service's, read-only) again on every poll, and
// drops those a stopped service let go of, so that it watches the next service's; while it
// has the counter but not the event, it polls the counter; with the event but not the
// counter it reports each time the event becomes set.
//
// The poll is the fallback for a watcher that cannot open the event; with the event open the
// thread sleeps in the wait on it, and only after seeing it set (it stays set until the next
// job starts) looks again after a short pause of its own. A test makes the poll of the
// watchers it has made long (set_default_poll), so that an end reaches the restore view
// through the event or not at all.
//
// `ended` runs on the watcher's thread; it must only hand the news on (post an event). The
// destructor stops and joins the thread, after which `ended` is no longer called.

#include <cstdint>
#include <functional>
#include <thread>

#include "platform/sync/event.h"
#include "platform/sync/file_mapping.h"

namespace qr::desktop {

class job_end_watcher {
 public:
  // `poll_ms`: how long one wait lasts before the thread looks again (default_poll()).
  explicit job_end_watcher(std::function<void()> ended);
  job_end_watcher(std::function<void()> ended, uint32_t poll_ms);
  ~job_end_watcher();
  job_end_watcher(const job_end_watcher&) = delete;
  job_end_watcher& operator=(const job_end_watcher&) = delete;

  // The poll of the watchers made from now on without one of their own (250 ms at start).
  static uint32_t default_poll();
  static void set_default_poll(uint32_t poll_ms);

 private:
  void run();
  // True when it dropped a job state its service let go of.
  bool open_objects();
  bool read_counter(uint32_t& value) const;

  std::function<void()> ended_;
  uint32_t poll_ms_;
  sync::event stop_;
  sync::event job_ended_;
  sync::file_mapping job_state_;
  std::thread thread_;
};

}  // namespace qr::desktop
