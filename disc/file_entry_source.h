#pragma once
// CFileEntrySource: the data of one file of an image. It always delivers exactly the size
// recorded when the image was laid out, so every address laid out stays valid. A file that
// changed since then (another size or another file at its path, or gone) is still delivered
// at that size, cut or made up with zeros, and Difference says so, for the image to name it:
// what a disc holds of a file is never cut or padded in silence.

#include <cstdint>
#include <string>

#include "disc/data_source.h"
#include "disc/host_file.h"

namespace qr::disc {

class CFileEntrySource : public CDataSource {
 public:
  void SetRecordedSize(uint32_t size) { recorded_ = size; }
  uint32_t RecordedSize() const { return recorded_; }
  // The file number the file had when it was laid out (0: not checked).
  void SetRecordedId(uint64_t id) { recorded_id_ = id; }
  // Where the data starts in the file: an earlier session's bytes in its image file.
  void SetOffset(uint64_t offset) { offset_ = offset; }
  // The file is one the service made with its own rights (host_file::CreateServiceCopy).
  void SetServiceCopy(bool copy) { service_copy_ = copy; }

  // Opens the file at `source_name` (never through a link); false when it cannot, in which
  // case Read still delivers the recorded size as zeros.
  bool Open(const std::string& source_name) override;
  size_t Read(uint8_t* buffer, size_t n, bool& stop) override;
  bool Close() override;
  // After Open, and again once every byte was read: how the file differed from what was laid
  // out and what the image holds of it instead; empty when it did not differ.
  std::string Difference() const;

 private:
  host_file file_;
  uint32_t recorded_ = 0;
  uint64_t recorded_id_ = 0;
  uint64_t offset_ = 0;
  uint64_t position_ = 0;  // next byte of the file to read
  uint64_t zeros_ = 0;     // bytes made up so far
  bool opened_ = false;
  bool service_copy_ = false;
  bool replaced_ = false;
  uint64_t found_size_ = 0;  // the file's bytes after the offset, when it was opened
};

}  // namespace qr::disc
