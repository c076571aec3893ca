#pragma once
// Who may wait for a job's hand-over. A hand-over copies and checks a script of up to 64 MiB,
// and only a few are served side by side, so a caller who sent many at once would keep every
// other caller waiting past the time a client waits for its answer, and a call whose caller
// had given up would still start its job later. The gate is asked as each call arrives,
// before it waits: a caller has one hand-over under way at a time (a script of theirs still
// being read counts, however long ago its call was answered), and only so many wait at all;
// any other is refused at once, saying why. A hand-over let in is answered by its deadline,
// which lies well before a client stops waiting: past it, its job is not started.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/ipc/bus_server.h"
#include "service/work_in_time.h"

namespace qr::host {

// How many hand-overs may be under way at once (the service serves as many side by side).
inline constexpr size_t hand_overs_at_once = 4;

// How long a hand-over may take from its arrival to its answer: as long as any call.
inline constexpr std::chrono::seconds hand_over_answer_bound = call_answer_bound;

class hand_over_gate {
 public:
  using clock = std::chrono::steady_clock;
  struct state;

  // A hand-over let in. Its place among those waiting goes with it, when its call is
  // answered; the caller's mark goes once every holder of caller_mark() let it go too.
  class pass : public ipc::call_pass {
   public:
    pass(std::shared_ptr<state> gate, std::shared_ptr<void> mark, clock::time_point deadline);
    ~pass() override;
    pass(const pass&) = delete;
    pass& operator=(const pass&) = delete;

    clock::time_point deadline() const { return deadline_; }
    bool overdue() const { return clock::now() >= deadline_; }
    // Keeps the caller from handing over another job while its holder lasts (work left behind
    // for this hand-over, such as a copy whose reads have not returned).
    std::shared_ptr<void> caller_mark() const { return mark_; }

   private:
    std::shared_ptr<state> gate_;
    std::shared_ptr<void> mark_;
    clock::time_point deadline_;
  };

  // The pass of a hand-over let in, or why it was refused.
  struct entry {
    std::shared_ptr<const pass> admitted;
    std::string refusal;
  };

  // At most `waiting_limit` hand-overs under way at once (the one served among them), each
  // answered within `answer_bound` of its arrival.
  hand_over_gate(size_t waiting_limit, clock::duration answer_bound);

  // Lets `caller`'s hand-over wait, or says why not.
  entry enter(uid_t caller);

 private:
  std::shared_ptr<state> state_;
};

}  // namespace qr::host
