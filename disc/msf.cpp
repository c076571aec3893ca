/*
 * Keeps a disc time's frame count and its split fields in step by setting both in SetFrames.
 */
#include "disc/msf.h"

#include "disc/disc_bytes.h"

namespace qr::disc {

CMsf::CMsf(uint16_t minutes, uint16_t seconds, uint16_t frames) {
  // Seconds above 59 are fine: (0, 75, 0) totals 5625 frames, which are then split afresh.
  SetFrames(uint32_t(minutes) * frames_per_minute + uint32_t(seconds) * frames_per_second +
            frames);
}

void CMsf::SetFrames(uint32_t frame_count) {
  frame_count_ = frame_count;
  split_frames(frame_count, minutes_, seconds_, frames_);
}

std::string CMsf::Text() const { return frames_text(frame_count_); }

}  // namespace qr::disc
