/*
 * Streams a file and counts the bytes handed out against the length it had at opening.
 */
#include "disc/file_source.h"

namespace qr::disc {

bool CFileSource::Open(const std::string& path) {
  file_.Close();
  // Zeroed first, so a failed open leaves both at 0.
  delivered_ = expected_ = 0;
  if (!file_.OpenRead(path)) return false;
  expected_ = double(file_.Length());
  return true;
}

size_t CFileSource::Read(uint8_t* buffer, size_t n, bool& stop) {
  stop = false;
  const size_t got = file_.Read(buffer, n);
  delivered_ += double(got);
  return got;
}

bool CFileSource::Close() {
  file_.Close();
  delivered_ = expected_ = 0;
  return true;
}

}  // namespace qr::disc
