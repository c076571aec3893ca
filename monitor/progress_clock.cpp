/*
 * Keeps elapsed time as the gap between a start and a last reading, both supplied by the caller.
 */
#include "monitor/progress_clock.h"

#include <algorithm>

namespace qr::monitor {

// For example, 3725 seconds give 1 hour, 2 minutes and 5 seconds.
progress_clock::hms split_seconds(int64_t seconds) {
  if (seconds < 0) return {};
  return {seconds / 3600, int(seconds / 60 % 60), int(seconds % 60)};
}

void progress_clock::restart(int64_t now) {
  state_ = state::running;
  start_ = last_ = now;
  percent_ = 0;
}

bool progress_clock::pause(int64_t now) {
  if (state_ != state::running) return false;
  state_ = state::paused;
  last_ = paused_at_ = now;
  return true;
}

// Started at 100, paused at 130 and resumed at 150, the start moves to 120, so at 160 the elapsed
// time is 40.
bool progress_clock::resume(int64_t now) {
  if (state_ != state::paused) return false;
  state_ = state::running;
  // The stage started as much later as it stood paused.
  if (now > paused_at_) start_ += now - paused_at_;
  last_ = now;
  return true;
}

void progress_clock::set_percent(int percent, int64_t now) {
  if (state_ != state::running) return;
  last_ = now;
  percent_ = std::clamp(percent, 0, 100);
  // last_ is already set, so the elapsed time freezes at this moment.
  if (percent_ == 100) state_ = state::stopped;
}

// While paused or stopped, last_ stays put and so does the result.
int64_t progress_clock::elapsed(int64_t now) {
  if (state_ == state::running) last_ = now;
  return last_ - start_;
}

progress_clock::hms progress_clock::elapsed_hms(int64_t now) { return split_seconds(elapsed(now)); }

}  // namespace qr::monitor
