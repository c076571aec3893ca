/*
 * Works out where a notice rests and moves its top edge one tick at a time.
 */
#include "monitor/notice_motion.h"

#include <algorithm>

namespace qr::monitor {

notice_rect notice_place(const notice_rect& work_area, int width, int height, int open_notices) {
  notice_rect r;
  r.bottom = work_area.bottom;
  r.top = r.bottom - height;
  // With a right edge of 1920 this gives 1910 for the first notice and 1900 with one open.
  r.right = work_area.right - (open_notices * notice_step_px + notice_step_px) * 2;
  r.left = r.right - width;
  return r;
}

int notice_motion::tick() {
  elapsed_ms_ += notice_tick_ms;
  if (elapsed_ms_ > duration_ms_) rising_ = false;
  // Both directions are clamped, so the last step cannot overshoot.
  top_ = rising_ ? std::max(bottom_ - height_, top_ - notice_step_px)
                 : std::min(top_ + notice_step_px, bottom_);
  return top_;
}

}  // namespace qr::monitor
