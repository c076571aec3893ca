#pragma once
// CMsf: a disc time in minutes, seconds and frames (75 frames a second). The frame count is
// the block count; a disc address is the frame count less the 150 blocks of the first pause.

#include <cstdint>
#include <string>

namespace qr::disc {

class CMsf {
 public:
  static constexpr uint32_t frames_per_second = 75;
  static constexpr uint32_t frames_per_minute = 4500;
  static constexpr int32_t pregap_frames = 150;

  CMsf() = default;
  explicit CMsf(uint32_t frame_count) { SetFrames(frame_count); }
  CMsf(uint16_t minutes, uint16_t seconds, uint16_t frames);

  void SetFrames(uint32_t frame_count);
  uint32_t Frames() const { return frame_count_; }
  uint16_t Minutes() const { return minutes_; }
  uint16_t Seconds() const { return seconds_; }
  uint16_t FrameOfSecond() const { return frames_; }
  int32_t Address() const { return int32_t(frame_count_) - pregap_frames; }
  uint64_t AudioSamples() const { return uint64_t(frame_count_) * 588; }
  std::string Text() const;

  CMsf operator+(const CMsf& other) const { return CMsf(frame_count_ + other.frame_count_); }
  CMsf operator-(const CMsf& other) const { return CMsf(frame_count_ - other.frame_count_); }

 private:
  uint16_t minutes_ = 0;
  uint16_t seconds_ = 0;
  uint16_t frames_ = 0;
  uint32_t frame_count_ = 0;
};

}  // namespace qr::disc
