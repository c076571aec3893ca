/*
 * Feeds an image file as a track: SetImageFile fixes path and length, and Open later reopens that
 * path for Read.
 */
#include "disc/image_file_track.h"

namespace qr::disc {

CImageFileTrack::CImageFileTrack() {
  block_size_ = data_block_size;
  track_mode_ = 1;
  data_kind_ = 2;
}

bool CImageFileTrack::SetImageFile(const std::string& path, uint32_t block_size) {
  const uint32_t blocks = FileBlocks(path, block_size);
  // Returning before any assignment keeps the previous image.
  if (blocks == 0) return false;
  length_.SetFrames(blocks);
  track_number_ = 0;
  block_size_ = block_size;
  path_ = path;
  return true;
}

bool CImageFileTrack::Open(const std::string&) {
  if (!file_.OpenRead(path_)) return false;
  delivered_ = 0;
  // Multiplied as double: 3,000,000 blocks of 2,048 bytes make 6,144,000,000, past 32 bits.
  expected_ = double(length_.Frames()) * block_size_;
  return true;
}

size_t CImageFileTrack::Read(uint8_t* buffer, size_t n, bool&) {
  const size_t got = file_.Read(buffer, n);
  delivered_ += double(got);
  return got;
}

bool CImageFileTrack::Close() {
  file_.Close();
  return true;
}

}  // namespace qr::disc
