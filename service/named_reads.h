#pragma once
// Reads of what a caller names, done for a bus worker: a set file whose header she asks about,
// an item she adds to a disc image, a schedule's script. Any of them may lie on a hung network
// or FUSE mount, where an open or a read never returns; so each runs as work_in_time.h says,
// and the worker answers within the call's bound whatever the file does. The calls that make
// such reads are served on workers of their own (host_main.cpp), so that no other call waits
// behind them. A caller with a read left behind at an earlier call's deadline, not yet ended,
// is refused at once until it ends: one hung mount of hers holds the workers once, for at most
// the bound, and leaves no more threads behind than there are workers.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "service/work_in_time.h"

namespace qr::host {

// How many calls that read what their callers name are served side by side.
inline constexpr int named_reads_at_once = 4;

// What a read gave, or why there is nothing: a sentence naming what was read.
template <typename Result>
struct named_read {
  std::optional<Result> result;
  std::string refusal;
};

class named_reads {
 public:
  // Why a caller with a read left behind is refused.
  static const char* const still_reading;

  // `read` (a callable giving a Result; it takes the caller's identity itself where it reads
  // as her) for `caller`, what it reads shown to her as `shown`. `undo` is given the result
  // of a read that ended after its call was answered.
  template <typename Result, typename Read, typename Undo>
  named_read<Result> run(uid_t caller, const std::string& shown, Read read, Undo undo) {
    if (left_behind(caller)) return {std::nullopt, still_reading};
    // Held by the read's thread until it ends.
    const std::shared_ptr<void> reading = std::make_shared<char>();
    std::optional<Result> result = work_in_time<Result>(
        std::move(read), std::move(undo), std::chrono::steady_clock::now() + call_answer_bound,
        {reading});
    if (!result) {
      leave(caller, reading);
      return {std::nullopt, shown + " could not be read in time: the service answers a call "
                                    "within " + std::to_string(call_answer_bound.count()) +
                                    " seconds."};
    }
    return {std::move(result), ""};
  }
  // The same for a read that leaves nothing to undo.
  template <typename Result, typename Read>
  named_read<Result> run(uid_t caller, const std::string& shown, Read read) {
    return run<Result>(caller, shown, std::move(read), [](const Result&) {});
  }

  // Whether a read for `caller` was left behind and has not ended yet.
  bool left_behind(uid_t caller);

 private:
  void leave(uid_t caller, std::weak_ptr<void> reading);

  std::mutex lock_;
  std::map<uid_t, std::vector<std::weak_ptr<void>>> left_;
};

}  // namespace qr::host
