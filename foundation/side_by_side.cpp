#include "foundation/side_by_side.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "foundation/side_by_side_crew.h"

namespace qr {

namespace {

// Bumped in each child fork() makes: a crew made before the fork has none of its threads in the
// child, and one of them may have held the crew's mutex at the fork.
std::atomic<unsigned> forks{0};

void note_fork() { forks.fetch_add(1, std::memory_order_relaxed); }

// The calling thread's crew, made at its first call that wants helpers and joined when the
// thread ends.
class own_crew {
 public:
  ~own_crew() {
    forsake_copy();
    delete crew_;
  }

  side_by_side_crew& get() {
    static const int watching_forks = ::pthread_atfork(nullptr, nullptr, note_fork);
    (void)watching_forks;
    forsake_copy();
    if (!crew_) {
      const unsigned fork_count = forks.load(std::memory_order_relaxed);
      crew_ = new side_by_side_crew;
      made_at_fork_ = fork_count;
    }
    return *crew_;
  }

 private:
  // A crew copied by fork() is left as it is (its threads are not here to join, and one of
  // them may have held its mutex at the fork), kept reachable so that leak checks pass it.
  void forsake_copy() {
    if (!crew_ || forks.load(std::memory_order_relaxed) == made_at_fork_) return;
    static auto* forsaken = new std::vector<side_by_side_crew*>;
    forsaken->push_back(crew_);
    crew_ = nullptr;
  }

  side_by_side_crew* crew_ = nullptr;
  unsigned made_at_fork_ = 0;
};

thread_local own_crew this_thread_crew;

}  // namespace

void run_side_by_side(size_t count, const std::function<void(size_t)>& step,
                      size_t least_per_thread) {
  static const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t threads = std::min(cores, count / std::max<size_t>(1, least_per_thread));
  if (threads <= 1 || side_by_side_crew::running_steps()) {
    for (size_t i = 0; i < count; ++i) step(i);
    return;
  }
  this_thread_crew.get().run(count, step, threads - 1);
}

}  // namespace qr
