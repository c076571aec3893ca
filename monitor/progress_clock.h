#pragma once
// The progress window's clock: running, paused or stopped, the time the job's current stage
// started and the percentage shown. Times are whole seconds from the caller's clock, so the
// clock itself never reads the time.

#include <cstdint>

namespace qr::monitor {

class progress_clock {
 public:
  enum class state { stopped, running, paused };

  struct hms {
    int64_t hours = 0;  // not limited to a day
    int minutes = 0, seconds = 0;
  };

  void restart(int64_t now);
  // True when it was running (and is now paused). The time it stands paused is no part of
  // the elapsed time.
  bool pause(int64_t now);
  // True when it was paused (and is now running).
  bool resume(int64_t now);
  // While running: the percentage, limited to 0..100; at 100 the clock stops.
  void set_percent(int percent, int64_t now);
  int percent() const { return percent_; }
  int64_t elapsed(int64_t now);
  // elapsed() in hours, minutes and seconds; all 0 for a negative span.
  hms elapsed_hms(int64_t now);

  bool running() const { return state_ == state::running; }
  bool paused() const { return state_ == state::paused; }
  bool stopped() const { return state_ == state::stopped; }

 private:
  state state_ = state::stopped;
  int64_t start_ = 0, last_ = 0, paused_at_ = 0;
  int percent_ = 0;
};

// A span of whole seconds as hours (all of them, whole days included), minutes and seconds.
progress_clock::hms split_seconds(int64_t seconds);

}  // namespace qr::monitor
