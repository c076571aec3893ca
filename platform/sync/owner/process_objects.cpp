#include "platform/sync/owner/process_objects.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace qr::sync::detail {
namespace {

struct pending_step {
  void (*step)(void*);
  void* context;
  bool done = false;
};

// Never destroyed: the owner thread waits on it until the process ends.
struct process_state {
  std::mutex lock;
  std::condition_variable changed;
  std::string folder;
  uid_t owner = 0;
  pid_t served_by = 0;  // the process that started the owner thread
  std::thread::id owner_thread;
  std::deque<pending_step*> steps;
};

process_state& state() {
  static auto* s = new process_state;
  return *s;
}

void owner_loop() {
  process_state& s = state();
  std::unique_lock hold(s.lock);
  for (;;) {
    s.changed.wait(hold, [&s] { return !s.steps.empty(); });
    pending_step* next = s.steps.front();
    s.steps.pop_front();
    hold.unlock();
    next->step(next->context);
    hold.lock();
    next->done = true;
    s.changed.notify_all();
  }
}

}  // namespace

void serve_from(const std::string& folder, uid_t owner) {
  process_state& s = state();
  std::lock_guard hold(s.lock);
  s.folder = folder;
  s.owner = owner;
  if (s.served_by == ::getpid()) return;
  s.served_by = ::getpid();
  // The thread takes no signal: one meant for the process (a stop) goes to a thread that
  // waits for it, never to this one, where it would end the process unasked.
  sigset_t all, kept;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &kept);
  std::thread thread(owner_loop);
  pthread_sigmask(SIG_SETMASK, &kept, nullptr);
  s.owner_thread = thread.get_id();
  thread.detach();
}

std::string served_folder() {
  process_state& s = state();
  std::lock_guard hold(s.lock);
  return s.folder;
}

void run_as_process_owner(void (*step)(void*), void* context) {
  process_state& s = state();
  std::unique_lock hold(s.lock);
  // geteuid() is the calling thread's own: the kernel keeps identities per thread.
  if (s.served_by != ::getpid() || std::this_thread::get_id() == s.owner_thread ||
      ::geteuid() == s.owner) {
    hold.unlock();
    step(context);
    return;
  }
  pending_step pending{step, context};
  s.steps.push_back(&pending);
  s.changed.notify_all();
  s.changed.wait(hold, [&pending] { return pending.done; });
}

}  // namespace qr::sync::detail
