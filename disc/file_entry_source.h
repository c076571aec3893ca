#pragma once
// CFileEntrySource: the data of one file of an image. It always delivers exactly the size
// recorded when the file was added: a file that went missing or shrank is made up with zeros,
// a file that grew is cut, so every address laid out stays valid.

#include <cstdint>
#include <string>

#include "disc/data_source.h"
#include "disc/host_file.h"

namespace qr::disc {

class CFileEntrySource : public CDataSource {
 public:
  void SetRecordedSize(uint32_t size) { recorded_ = size; }
  uint32_t RecordedSize() const { return recorded_; }

  // Opens the file at `source_name` (never through a link); false when it cannot, in which
  // case Read still delivers the recorded size as zeros.
  bool Open(const std::string& source_name) override;
  size_t Read(uint8_t* buffer, size_t n, bool& stop) override;
  bool Close() override;

 private:
  host_file file_;
  uint32_t recorded_ = 0;
};

}  // namespace qr::disc
