#pragma once
// Work a bus worker must not wait on without bound: reads of a file a caller handed over or
// named. Such a read cannot be polled or called off (one on a hung FUSE or NFS mount never
// returns), so the work runs on a thread of its own, which the worker waits for until a
// deadline and then answers without it. The thread is left behind: it keeps what it was given
// to hold (such as its caller's mark) until it ends, and then undoes what its result
// would have done, since nobody takes that result any more.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace qr::host {

// How long a call may take from its arrival to its answer: a client waits 25 s, and the
// answer still has to reach it.
inline constexpr std::chrono::seconds call_answer_bound{20};

// What `work` (a callable giving a Result) gave by `deadline`; nothing when it had not ended
// by then, and then `undo` (a callable taking the Result) is given its result when it ends.
template <typename Result, typename Work, typename Undo>
std::optional<Result> work_in_time(Work work, Undo undo,
                                   std::chrono::steady_clock::time_point deadline,
                                   std::vector<std::shared_ptr<void>> held) {
  struct pending {
    std::mutex lock;
    std::condition_variable ended;
    bool abandoned = false;
    std::optional<Result> result;
  };
  auto state = std::make_shared<pending>();
  std::thread([state, work = std::move(work), undo = std::move(undo),
               held = std::move(held)]() mutable {
    Result result = work();
    const std::lock_guard hold(state->lock);
    if (state->abandoned) {
      undo(result);
    } else {
      state->result = std::move(result);
      state->ended.notify_all();
    }
  }).detach();
  std::unique_lock hold(state->lock);
  if (!state->ended.wait_until(hold, deadline, [&] { return state->result.has_value(); })) {
    state->abandoned = true;
    return std::nullopt;
  }
  return std::move(state->result);
}

}  // namespace qr::host
