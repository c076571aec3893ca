/*
 * Admits or refuses a hand-over at once, by the marked callers and the waiting count in one shared
 * state. An admitted call's pass gives its place back when destroyed; the caller's mark lasts
 * until its last holder goes.
 */
#include "service/hand_over_gate.h"

#include <mutex>
#include <set>

namespace qr::host {

struct hand_over_gate::state {
  std::mutex lock;
  std::set<uid_t> marked;  // callers with a hand-over, or work of one, under way
  size_t waiting = 0;
  size_t waiting_limit = 0;
  clock::duration answer_bound{};
};

hand_over_gate::pass::pass(std::shared_ptr<state> gate, std::shared_ptr<void> mark,
                           clock::time_point deadline)
    : gate_(std::move(gate)), mark_(std::move(mark)), deadline_(deadline) {}

// The lock is released before mark_ is destroyed, whose deleter may take it again.
hand_over_gate::pass::~pass() {
  const std::lock_guard hold(gate_->lock);
  --gate_->waiting;
}

hand_over_gate::hand_over_gate(size_t waiting_limit, clock::duration answer_bound)
    : state_(std::make_shared<state>()) {
  state_->waiting_limit = waiting_limit;
  state_->answer_bound = answer_bound;
}

hand_over_gate::entry hand_over_gate::enter(uid_t caller) {
  // Read before locking, so a wait for the lock counts against the deadline.
  const clock::time_point arrived = clock::now();
  {
    const std::lock_guard hold(state_->lock);
    if (state_->marked.count(caller))
      return {nullptr, "A job hand-over of yours is still under way: wait for its answer, "
                       "then try again."};
    // With a limit of 4, a fifth caller is refused while four passes live.
    if (state_->waiting >= state_->waiting_limit)
      return {nullptr, "The service is busy with other hand-overs; try again."};
    state_->marked.insert(caller);
    ++state_->waiting;
  }
  // The mark holds the gate's state, which outlives the gate when work of a hand-over does.
  std::shared_ptr<void> mark(nullptr, [gate = state_, caller](void*) {
    // Runs when the mark's last copy goes, although its pointer is null.
    const std::lock_guard hold(gate->lock);
    gate->marked.erase(caller);
  });
  return {std::make_shared<pass>(state_, std::move(mark), arrived + state_->answer_bound),
          ""};
}

}  // namespace qr::host
