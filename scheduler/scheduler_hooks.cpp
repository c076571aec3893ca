/*
 * Passes requests to the scheduler's threads through replaceable hooks, at once or when the
 * calling thread's outermost deferral ends. The hooks are shared under a mutex, while depth and
 * pending flags belong to each thread, so one thread's deferral never holds back another's
 * request.
 */
#include "scheduler/scheduler_hooks.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace qr::planner {
namespace {

std::mutex hooks_lock;
scheduler_hooks installed;
std::atomic<int> changed{0};

thread_local int defer_depth = 0;
thread_local bool restart_pending = false, wake_pending = false;

// The hook is copied under the lock and called after its release, so a hook may itself replace the
// hooks without deadlock.
void run(std::function<void()> scheduler_hooks::*which) {
  std::function<void()> hook;
  {
    const std::lock_guard hold(hooks_lock);
    hook = installed.*which;
  }
  if (hook) hook();
}

}  // namespace

void set_scheduler_hooks(scheduler_hooks hooks) {
  const std::lock_guard hold(hooks_lock);
  installed = std::move(hooks);
}

void request_restart() {
  if (defer_depth > 0)
    restart_pending = true;
  else
    run(&scheduler_hooks::restart);
}

void wake_job_runner() {
  if (defer_depth > 0)
    wake_pending = true;
  else
    run(&scheduler_hooks::wake_runner);
}

void begin_deferred_requests() { ++defer_depth; }

void end_deferred_requests() {
  // Pending flags are cleared before their hook runs, and several requests have merged into one
  // call.
  if (--defer_depth > 0) return;
  // The runner first, so that a restart finds it busy with the queue.
  if (std::exchange(wake_pending, false)) run(&scheduler_hooks::wake_runner);
  if (std::exchange(restart_pending, false)) run(&scheduler_hooks::restart);
}

void set_schedule_changed() { changed = 1; }
int schedule_changed() { return changed.load(); }
void clear_schedule_changed() { changed = 0; }

}  // namespace qr::planner
