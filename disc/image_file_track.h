#pragma once
// CImageFileTrack: an existing image file written as one data track.

#include <string>

#include "disc/host_file.h"
#include "disc/track.h"

namespace qr::disc {

class CImageFileTrack : public CTrack {
 public:
  CImageFileTrack();

  // The file's length in blocks becomes the track's; false (nothing changed) for an empty or
  // missing file.
  bool SetImageFile(const std::string& path, uint32_t block_size);
  const std::string& ImageFile() const { return path_; }

  // Opens the image file (the name argument is not used).
  bool Open(const std::string& source_name) override;
  size_t Read(uint8_t* buffer, size_t n, bool& stop) override;
  bool Close() override;

 private:
  std::string path_;
  host_file file_;
};

}  // namespace qr::disc
