#include "scheduler/scheduler_hooks.h"

#include <atomic>
#include <mutex>

namespace qr::planner {
namespace {

std::mutex hooks_lock;
scheduler_hooks installed;
std::atomic<int> changed{0};

}  // namespace

void set_scheduler_hooks(scheduler_hooks hooks) {
  const std::lock_guard hold(hooks_lock);
  installed = std::move(hooks);
}

void request_restart() {
  std::function<void()> restart;
  {
    const std::lock_guard hold(hooks_lock);
    restart = installed.restart;
  }
  if (restart) restart();
}

void wake_job_runner() {
  std::function<void()> wake;
  {
    const std::lock_guard hold(hooks_lock);
    wake = installed.wake_runner;
  }
  if (wake) wake();
}

void set_schedule_changed() { changed = 1; }
int schedule_changed() { return changed.load(); }
void clear_schedule_changed() { changed = 0; }

}  // namespace qr::planner
