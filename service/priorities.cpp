/*
 * Turns client priority classes and thread priorities into nice values and applies them with
 * setpriority. Each class passes through capped_class first, so real time and unknown values are
 * settled before nice_of_class picks a number, which nice_of_thread then shifts. The setters
 * report a refusal by returning false.
 */
#include "service/priorities.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace qr::host {
namespace {

constexpr int highest_nice = -10;  // the "high" class: no client goes beyond it
constexpr int lowest_nice = 19;

}  // namespace

int32_t capped_class(int32_t priority_class) {
  switch (priority_class) {
    case idle_priority_class:
    case below_normal_priority_class:
    case normal_priority_class:
    case above_normal_priority_class:
    case high_priority_class:
      return priority_class;
    case realtime_priority_class:
      return high_priority_class;
    default:
      return normal_priority_class;
  }
}

int nice_of_class(int32_t priority_class) {
  switch (capped_class(priority_class)) {
    case idle_priority_class:
      return lowest_nice;
    case below_normal_priority_class:
      return 10;
    case above_normal_priority_class:
      return -5;
    case high_priority_class:
      return highest_nice;
    default:
      return 0;
  }
}

int nice_of_thread(int32_t priority_class, int32_t thread_priority) {
  const int base = nice_of_class(priority_class);
  int nice = base;
  if (thread_priority <= thread_priority_idle) {
    nice = lowest_nice;
  } else if (thread_priority >= thread_priority_time_critical) {
    nice = highest_nice;
  } else {
    // One step of thread priority is two nice steps.
    nice = base - 2 * thread_priority;
  }
  // Above normal with thread priority 3 gives -5 - 6 = -11, held at -10; idle with -2 gives 19 + 4
  // = 23, held at 19.
  return std::clamp(nice, highest_nice, lowest_nice);
}

bool set_thread_nice(pid_t thread, int nice) {
  return ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice) == 0;
}

bool set_process_nice(int nice) {
  // Linux keeps the nice value per thread: each of the service's threads is set.
  bool all = true;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    const pid_t tid = static_cast<pid_t>(std::atoi(task.path().filename().c_str()));
    // Zero is skipped because setpriority would take it as the calling thread. A refusal is
    // remembered, but the remaining threads are still set.
    if (tid > 0 && !set_thread_nice(tid, nice)) all = false;
  }
  return all && !ec;
}

}  // namespace qr::host
