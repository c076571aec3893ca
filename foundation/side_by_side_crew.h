#pragma once
// The helper threads one thread keeps for its run_side_by_side calls (see side_by_side.h).
// Only the thread that owns a crew calls run(); the crew's threads start as calls first need
// them and are stopped and joined by the destructor.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "foundation/thread_rights.h"

namespace qr {

class side_by_side_crew {
 public:
  using step_fn = std::function<void(size_t)>;

  side_by_side_crew() = default;
  ~side_by_side_crew();
  side_by_side_crew(const side_by_side_crew&) = delete;
  side_by_side_crew& operator=(const side_by_side_crew&) = delete;

  // Runs steps 0 to count-1 on the calling thread and on up to `helpers` of the crew's
  // threads; returns when every step has run and no helper still holds `step`.
  void run(size_t count, const step_fn& step, size_t helpers);
  // Whether the calling thread runs a call's steps now: it is a crew's helper, or an owner
  // inside run(). A call made there must run its steps itself.
  static bool running_steps();

 private:
  // Makes the crew `helpers` threads strong, all with the caller's rights; returns how many
  // it has (fewer when the system refuses a thread).
  size_t prepare(size_t helpers);
  void stop();
  void serve(uint64_t seen_round);
  void take_steps(const step_fn& step, size_t count);
  // Closes the round's seats and waits until no helper runs its steps.
  void close_round();

  std::mutex mutex_;
  std::condition_variable posted_;    // a round was posted, or the crew stops
  std::condition_variable finished_;  // the last working helper left its round
  std::vector<std::thread> threads_;
  std::optional<thread_rights> rights_;  // the owner's when the crew's threads were started

  // The current round, guarded by mutex_; the owner alone posts and closes rounds.
  uint64_t round_ = 0;
  size_t seats_ = 0;    // helpers the round still takes
  size_t working_ = 0;  // helpers that took a seat and have not left the round
  bool stopping_ = false;
  const step_fn* step_ = nullptr;
  size_t count_ = 0;
  std::atomic<size_t> next_{0};  // the next step to hand out
};

}  // namespace qr
