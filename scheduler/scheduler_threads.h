#pragma once
// The scheduler's two threads in the service process: the timer thread, which queues due
// schedules and sleeps on a real-time timer until the earliest waiting run, and the job
// runner, which runs the queued schedules one at a time through the engine's control object
// (engine_control.h).
//
// Starting is serialised: a start or restart asked for while another runs is not lost but
// makes the running one go round again. A restart replaces the timer thread (which stops
// only where it sleeps, holding no table), so the next run is always computed from the
// table as it is now. Threads end cooperatively; nothing is ever killed.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/sync/event.h"

namespace qr::planner {

struct scheduler_timing {
  // The service's presence events are looked for this often, this far apart, at the first
  // start.
  int presence_attempts = 61;
  uint32_t presence_interval_ms = 1000;
  // While waiting for a job's end, the engine's status is asked again this often: a job's
  // completion event may be taken by another waiter.
  uint32_t recheck_ms = 2000;
  // A job the engine refused to start is offered again after this long.
  uint32_t retry_ms = 60000;
};

class scheduler_threads {
 public:
  static scheduler_threads& instance();

  // The first call finds the service's presence events, starts the job runner and handles the
  // runs missed while no scheduler ran; every call (re)starts the timer thread and returns
  // once its first pass has queued what is due. code::done; code::failed when the presence
  // events never appeared (nothing was started; the next call tries again).
  int start();
  // Ends the timer thread; the runner stays. Due runs wait until the next start.
  void stop_timer();
  // Ends both threads and forgets the first start (the service's end; tests).
  void shutdown();
  // Wakes the job runner.
  void wake_runner();

  scheduler_timing timing;

  // For tests and the service's status: whether the first start finished, how many timer
  // threads exist and have ever been started, and the instant the timer is armed for.
  bool started() const { return started_.load(); }
  int timer_threads_alive() const { return timer_alive_.load(); }
  uint64_t timer_threads_started() const { return timer_started_.load(); }
  std::optional<int64_t> armed_at() const;
  // Waits until the runner has no wake-up pending and no batch under way; false when that did
  // not happen within `milliseconds`.
  bool wait_until_runner_idle(uint32_t milliseconds);

 private:
  struct timer_run;
  scheduler_threads() = default;
  int first_start();
  void start_timer_thread();
  void stop_timer_thread();
  void timer_main(timer_run& run);
  void runner_main();

  std::mutex start_lock_;
  std::atomic<bool> start_pending_{false};
  std::atomic<bool> started_{false};

  std::mutex timer_lock_;  // guards timer_ and armed_
  std::unique_ptr<timer_run> timer_;
  std::optional<int64_t> armed_;
  std::atomic<int> timer_alive_{0};
  std::atomic<uint64_t> timer_started_{0};

  std::thread runner_;
  sync::event runner_stop_, runner_wake_;
  sync::event job_done_, schedule_done_;  // the engine's completion events
  std::mutex idle_lock_;
  std::condition_variable idle_changed_;
  bool wake_pending_ = false, runner_busy_ = false;
};

}  // namespace qr::planner
