#include "foundation/side_by_side_crew.h"

#include <algorithm>
#include <system_error>

namespace qr {

namespace {

// Set on a crew's helper threads, and on the owner while it runs steps: a call made from a
// step then runs inline, since the crew is busy with the call that runs the step.
thread_local bool in_steps = false;

class running_steps_scope {
 public:
  running_steps_scope() { in_steps = true; }
  ~running_steps_scope() { in_steps = false; }
  running_steps_scope(const running_steps_scope&) = delete;
  running_steps_scope& operator=(const running_steps_scope&) = delete;
};

}  // namespace

bool side_by_side_crew::running_steps() { return in_steps; }

side_by_side_crew::~side_by_side_crew() { stop(); }

void side_by_side_crew::run(size_t count, const step_fn& step, size_t helpers) {
  const size_t seats = prepare(helpers);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    step_ = &step;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    seats_ = seats;
    ++round_;
  }
  // The caller wakes one helper, and each helper that takes a seat wakes the next while seats
  // are left: the caller (the bottleneck of a job) makes one wake call, and a call that
  // wants two helpers does not wake all the others.
  if (seats > 0) posted_.notify_one();
  try {
    running_steps_scope inline_nested_calls;
    take_steps(step, count);
  } catch (...) {
    close_round();
    throw;
  }
  close_round();
}

size_t side_by_side_crew::prepare(size_t helpers) {
  // Helpers read the owner's folders and write its files, so they must do it with its rights,
  // never more nor less: a job thread takes a member's identity (and raises or drops its
  // backup capabilities) on itself alone, and threads started earlier kept the rights they
  // were started with. When the owner's rights changed since, the crew is replaced by one
  // started now, whose threads inherit the current ones.
  thread_rights now;
  if (!threads_.empty() && rights_ != now) stop();
  if (threads_.empty()) rights_ = std::move(now);
  const uint64_t round = round_;
  while (threads_.size() < helpers) {
    try {
      threads_.emplace_back([this, round] { serve(round); });
    } catch (const std::system_error&) {
      break;  // the steps run on the threads there are
    }
  }
  return std::min(helpers, threads_.size());
}

void side_by_side_crew::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  posted_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  stopping_ = false;
}

void side_by_side_crew::serve(uint64_t seen_round) {
  in_steps = true;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // A seat of a round this thread has not yet served in; once the owner closed the seats,
    // a helper that wakes late takes none and never touches that round's step.
    posted_.wait(lock, [&] { return stopping_ || (seats_ > 0 && round_ != seen_round); });
    if (stopping_) return;
    seen_round = round_;
    ++working_;
    if (--seats_ > 0) posted_.notify_one();
    const step_fn& step = *step_;
    const size_t count = count_;
    lock.unlock();
    take_steps(step, count);
    lock.lock();
    if (--working_ == 0) finished_.notify_one();
  }
}

void side_by_side_crew::take_steps(const step_fn& step, size_t count) {
  // Steps are handed out one at a time: their costs differ (a cold inode, a cached one).
  for (size_t at; (at = next_.fetch_add(1, std::memory_order_relaxed)) < count;) step(at);
}

void side_by_side_crew::close_round() {
  std::unique_lock<std::mutex> lock(mutex_);
  seats_ = 0;
  finished_.wait(lock, [&] { return working_ == 0; });
  step_ = nullptr;
}

}  // namespace qr
