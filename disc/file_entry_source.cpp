#include "disc/file_entry_source.h"

#include <algorithm>
#include <cstring>

namespace qr::disc {

bool CFileEntrySource::Open(const std::string& source_name) {
  delivered_ = 0;
  expected_ = recorded_;
  return file_.OpenRead(source_name);
}

size_t CFileEntrySource::Read(uint8_t* buffer, size_t n, bool&) {
  const uint64_t left = uint64_t(recorded_) - uint64_t(delivered_);
  const size_t want = size_t(std::min<uint64_t>(n, left));
  if (want == 0) return 0;
  size_t got = 0;
  while (got < want) {
    const size_t part = file_.Read(buffer + got, want - got);
    if (part == 0) break;
    got += part;
  }
  std::memset(buffer + got, 0, want - got);
  delivered_ += double(want);
  return want;
}

bool CFileEntrySource::Close() {
  file_.Close();
  return true;
}

}  // namespace qr::disc
