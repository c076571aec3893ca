/*
 * Keeps a track's place on the disc and its ISRC, and passes its status on to an optional sink. A
 * file's size becomes a length in blocks, and placing the track derives the end from that length,
 * so the length has to be set before the start address. The ISRC is checked in full before it is
 * stored, and its getters rebuild the text from the stored parts.
 */
#include "disc/track.h"

#include <cctype>
#include <cstring>

#include "disc/disc_bytes.h"
#include "disc/host_file.h"

namespace qr::disc {

bool CTrack::SetStatusSink(TrackStatusSink* sink) {
  status_sink_ = sink;
  return sink != nullptr;
}

void CTrack::Report(int32_t code) {
  if (status_sink_) status_sink_->OnTrackStatus(code, status_);
}

uint32_t CTrack::FileBlocks(const std::string& path, uint32_t block_size) {
  host_file file;
  if (!file.OpenRead(path)) return 0;
  return uint32_t(blocks_for_bytes(file.Length(), block_size));
}

uint32_t CTrack::SetStartAddress(uint32_t frame_count) {
  const uint32_t length = length_.Frames();
  start_.SetFrames(frame_count);
  end_.SetFrames(frame_count + length);
  // The length comes out unchanged: 3 blocks placed at 5 end at 8, and 8 - 5 is 3 again.
  length_ = end_ - start_;
  return end_.Frames();
}

bool CTrack::SetLengthFromFile(const std::string& path) {
  // Uses the current block size, so that must be set before this call.
  length_.SetFrames(FileBlocks(path, block_size_));
  SetStartAddress(0);
  return length_.Frames() != 0;
}

bool CTrack::SetISRC(const std::string& text) {
  isrc_valid_ = false;
  if (text.size() != 12) return false;
  for (size_t i = 0; i < 5; ++i)
    if (!std::isalnum(static_cast<unsigned char>(text[i]))) return false;
  for (size_t i = 5; i < 12; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  std::memcpy(isrc_prefix_, text.data(), 5);
  // Digits are kept as values 0 to 9; isrc_text adds '0' back.
  for (size_t i = 0; i < 7; ++i) isrc_digits_[i] = uint8_t(text[5 + i] - '0');
  isrc_valid_ = true;
  return true;
}

std::string CTrack::isrc_text() const {
  std::string text(isrc_prefix_, 5);
  for (uint8_t d : isrc_digits_) text += char('0' + d);
  return text;
}

const char* CTrack::GetISRC() {
  if (!isrc_valid_) return nullptr;
  std::memcpy(isrc_out_, isrc_text().c_str(), 13);
  return isrc_out_;
}

std::string CTrack::IsrcCountry() const { return isrc_valid_ ? isrc_text().substr(0, 2) : ""; }
std::string CTrack::IsrcOwner() const { return isrc_valid_ ? isrc_text().substr(2, 3) : ""; }
std::string CTrack::IsrcYear() const { return isrc_valid_ ? isrc_text().substr(5, 2) : ""; }
std::string CTrack::IsrcSerial() const { return isrc_valid_ ? isrc_text().substr(7, 5) : ""; }

}  // namespace qr::disc
