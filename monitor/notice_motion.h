#pragma once
// Where a job-end notice stands and how it moves: it rises out of the bottom edge of the work
// area by 5 pixels a tick, stays until its time has run out (the rise counts), and sinks back
// the same way; a click ends its time at once. Further notices that are open at the same time
// stand 10 pixels further left each.

#include <cstdint>

namespace qr::monitor {

inline constexpr int notice_tick_ms = 15;
inline constexpr int notice_step_px = 5;
inline constexpr int notice_default_ms = 3000;

struct notice_rect {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom outside it
};

// The full rectangle of a notice of `width` by `height` over the work area (its right and
// bottom edges outside it) while `open_notices` others exist.
notice_rect notice_place(const notice_rect& work_area, int width, int height, int open_notices);

class notice_motion {
 public:
  notice_motion(int bottom, int height, int duration_ms = notice_default_ms)
      : bottom_(bottom), height_(height), top_(bottom), duration_ms_(duration_ms) {}

  void set_duration_ms(int ms) { duration_ms_ = ms; }
  // A click: the next tick starts the slide down.
  void dismiss() { duration_ms_ = 0; }

  // One timer tick; the new top.
  int tick();
  int top() const { return top_; }
  bool rising() const { return rising_; }
  // Back at the bottom on the way down: the notice goes.
  bool done() const { return !rising_ && top_ >= bottom_; }

 private:
  int bottom_, height_, top_;
  int duration_ms_;
  int elapsed_ms_ = 0;
  bool rising_ = true;
};

}  // namespace qr::monitor
