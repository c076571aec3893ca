#include "scheduler/scheduler_threads.h"

#include "platform/sync/wait.h"
#include "platform/sync/waitable_timer.h"
#include "scheduler/job_runner.h"
#include "scheduler/planner_clock.h"
#include "scheduler/planner_codes.h"
#include "scheduler/qrplanner.h"
#include "scheduler/scheduler_hooks.h"
#include "scheduler/timer_pass.h"

namespace qr::planner {
namespace {

// The events whose existence says that the service host is up.
constexpr const char* presence_events[] = {"hevQrStarted", "hevQrStopped"};
// The engine's completion events, created by the service host.
constexpr char job_complete_event[] = "Global\\QrJobComplete";
constexpr char schedule_complete_event[] = "Global\\QrSchJobComplete";

bool service_present(const scheduler_timing& timing) {
  for (int attempt = 0; attempt < timing.presence_attempts; ++attempt) {
    bool all = true;
    for (const char* name : presence_events) {
      sync::event e;
      all = all && e.open(name) == sync::status::ok;
    }
    if (all) return true;
    sync::event pause;
    pause.create("", sync::reset_mode::manual, false);
    if (attempt + 1 < timing.presence_attempts) sync::wait_one(pause, timing.presence_interval_ms);
  }
  return false;
}

}  // namespace

struct scheduler_threads::timer_run {
  sync::event stop;
  sync::event first_pass_done;
  std::thread thread;
};

scheduler_threads& scheduler_threads::instance() {
  static scheduler_threads threads;
  return threads;
}

int scheduler_threads::start() {
  start_pending_ = true;
  int rc = code::done;
  while (start_pending_.load()) {
    std::unique_lock hold(start_lock_, std::try_to_lock);
    // The start under way goes round again for this request.
    if (!hold.owns_lock()) return code::done;
    while (start_pending_.exchange(false)) {
      rc = started_ ? code::done : first_start();
      if (rc != code::done) return rc;
      stop_timer_thread();
      start_timer_thread();
    }
  }
  return rc;
}

int scheduler_threads::first_start() {
  // Changes made from now on restart the timer (through start_pending_ when they come while
  // this start runs), so none is lost.
  set_scheduler_hooks({[this] { start(); }, [this] { wake_runner(); }});
  if (!service_present(timing)) {
    set_scheduler_hooks({});
    return code::failed;
  }
  job_done_.open(job_complete_event);
  schedule_done_.open(schedule_complete_event);
  clear_schedule_changed();
  runner_stop_.create("", sync::reset_mode::manual, false);
  runner_wake_.create("", sync::reset_mode::automatic, false);
  runner_ = std::thread([this] { runner_main(); });
  CheckForMissedSchedules();
  mark_missed_and_interrupted();
  started_ = true;
  return code::done;
}

void scheduler_threads::start_timer_thread() {
  auto run = std::make_unique<timer_run>();
  run->stop.create("", sync::reset_mode::manual, false);
  run->first_pass_done.create("", sync::reset_mode::manual, false);
  timer_run& r = *run;
  ++timer_started_;
  ++timer_alive_;
  r.thread = std::thread([this, &r] { timer_main(r); });
  sync::wait_one(r.first_pass_done, sync::infinite);
  const std::lock_guard hold(timer_lock_);
  timer_ = std::move(run);
}

void scheduler_threads::stop_timer_thread() {
  std::unique_ptr<timer_run> run;
  {
    const std::lock_guard hold(timer_lock_);
    run = std::move(timer_);
  }
  if (!run) return;
  run->stop.set();
  // A request made on the timer thread itself never comes here: its passes request nothing.
  if (run->thread.joinable()) run->thread.join();
}

void scheduler_threads::timer_main(timer_run& run) {
  sync::waitable_timer timer;
  timer.create();
  std::optional<int64_t> fired_for;
  for (;;) {
    const waiting_pass pass = queue_due_schedules();
    {
      const std::lock_guard hold(timer_lock_);
      armed_ = pass.next;
    }
    if (pass.due) wake_runner();
    run.first_pass_done.set();
    if (!pass.next) break;
    // A timer that fired for a run the clock still calls ahead is armed again only while the
    // system clock is short of the run (it was set back): with a test's clock other than the
    // system one it would fire again at once, so the thread sleeps until stopped instead.
    if (fired_for != pass.next || system_now() < *pass.next) timer.arm_at(*pass.next);
    sync::waitable* list[] = {&run.stop, &timer};
    if (sync::wait_any(list, sync::infinite) != sync::wait_object_0 + 1) break;
    fired_for = pass.next;
  }
  timer.cancel();
  {
    const std::lock_guard hold(timer_lock_);
    armed_.reset();
  }
  --timer_alive_;
}

void scheduler_threads::stop_timer() {
  const std::lock_guard hold(start_lock_);
  stop_timer_thread();
}

void scheduler_threads::wake_runner() {
  if (!runner_wake_.valid()) return;
  {
    const std::lock_guard hold(idle_lock_);
    wake_pending_ = true;
  }
  runner_wake_.set();
}

void scheduler_threads::runner_main() {
  bool retry_later = false;
  for (;;) {
    sync::waitable* list[] = {&runner_stop_, &runner_wake_};
    const uint32_t woken = sync::wait_any(list, retry_later ? timing.retry_ms : sync::infinite);
    if (woken != sync::wait_object_0 + 1 && woken != sync::wait_timeout) break;
    {
      const std::lock_guard hold(idle_lock_);
      wake_pending_ = false;
      runner_busy_ = true;
    }
    runner_context context;
    context.engine = m_pEngine.load();
    context.stop = &runner_stop_;
    context.job_done = &job_done_;
    context.schedule_done = &schedule_done_;
    context.recheck_ms = timing.recheck_ms;
    const batch_end end = run_queued_jobs(context);
    retry_later = end == batch_end::start_refused;
    {
      const std::lock_guard hold(idle_lock_);
      runner_busy_ = false;
    }
    idle_changed_.notify_all();
    if (end == batch_end::stopping) break;
  }
  const std::lock_guard hold(idle_lock_);
  runner_busy_ = false;
  idle_changed_.notify_all();
}

bool scheduler_threads::wait_until_runner_idle(uint32_t milliseconds) {
  std::unique_lock hold(idle_lock_);
  return idle_changed_.wait_for(hold, std::chrono::milliseconds(milliseconds),
                                [this] { return !wake_pending_ && !runner_busy_; });
}

std::optional<int64_t> scheduler_threads::armed_at() const {
  const std::lock_guard hold(const_cast<std::mutex&>(timer_lock_));
  return armed_;
}

void scheduler_threads::shutdown() {
  const std::lock_guard hold(start_lock_);
  set_scheduler_hooks({});
  stop_timer_thread();
  if (runner_.joinable()) {
    runner_stop_.set();
    runner_.join();
  }
  runner_stop_.close();
  runner_wake_.close();
  job_done_.close();
  schedule_done_.close();
  {
    const std::lock_guard idle(idle_lock_);
    wake_pending_ = runner_busy_ = false;
  }
  started_ = false;
}

}  // namespace qr::planner
