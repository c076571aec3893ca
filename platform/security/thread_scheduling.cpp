/*
 * Snapshots the calling thread's scheduling with kernel queries; restoring takes a second snapshot
 * and makes a setting call only where the two differ. A refused setting call is ignored, so the
 * remaining ones are still tried.
 */
#include "platform/security/thread_scheduling.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace qr::sec {
namespace {

// The ioprio calls' "who" for one thread (the kernel's IOPRIO_WHO_PROCESS: a task).
constexpr int io_priority_of_thread = 1;

int io_priority() {
  return static_cast<int>(::syscall(SYS_ioprio_get, io_priority_of_thread, 0));
}

}  // namespace

thread_scheduling thread_scheduling::now() {
  thread_scheduling s;
  // Nice values belong to threads: the calling one is named by its own id.
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  // -1 is a valid nice value as well as the error return, so only errno, cleared above, tells them
  // apart.
  if (errno == 0) s.nice_ = nice;
  const int policy = ::sched_getscheduler(0);
  sched_param param{};
  // Policy and priority are stored together or not at all, since restore() sets them as a pair.
  if (policy >= 0 && ::sched_getparam(0, &param) == 0) {
    s.policy_ = policy;
    s.priority_ = param.sched_priority;
  }
  s.io_priority_ = io_priority();
  s.cpus_known_ = ::sched_getaffinity(0, sizeof s.cpus_, &s.cpus_) == 0;
  return s;
}

void thread_scheduling::restore() const {
  const thread_scheduling current = now();
  const auto thread = static_cast<id_t>(::gettid());
  if (current.nice_ != nice_) ::setpriority(PRIO_PROCESS, thread, nice_);
  if (current.policy_ != policy_ || current.priority_ != priority_) {
    const sched_param param{priority_};
    ::sched_setscheduler(0, policy_, &param);
  }
  if (io_priority_ >= 0 && current.io_priority_ != io_priority_)
    ::syscall(SYS_ioprio_set, io_priority_of_thread, 0, io_priority_);
  // A mask that cannot be read now counts as changed; one never saved is not applied.
  if (cpus_known_ && (!current.cpus_known_ || !CPU_EQUAL(&current.cpus_, &cpus_)))
    ::sched_setaffinity(0, sizeof cpus_, &cpus_);
}

}  // namespace qr::sec
