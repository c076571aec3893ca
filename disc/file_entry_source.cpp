/*
 * Delivers a file's data, or a slice of it, at the recorded size whatever became of the file. Open
 * compares what it finds with the recorded size and id, Read counts the zeros it fills in, and
 * Difference words both. Size, id and offset must be set before Open, which works from them.
 */
#include "disc/file_entry_source.h"

#include <algorithm>
#include <cstring>

namespace qr::disc {

bool CFileEntrySource::Open(const std::string& source_name) {
  delivered_ = 0;
  expected_ = recorded_;
  position_ = offset_;
  zeros_ = 0;
  replaced_ = false;
  found_size_ = 0;
  opened_ = service_copy_ ? file_.OpenServiceCopy(source_name) : file_.OpenRead(source_name);
  if (opened_) {
    uint64_t id = 0, length = 0;
    file_.Identity(id, length);
    replaced_ = recorded_id_ != 0 && id != recorded_id_;
    // A slice of a larger file (an earlier session's data in its image) is whole when the
    // file reaches its end: what lies behind it is not the item's.
    found_size_ = length > offset_ ? length - offset_ : 0;
    // Offset 4,096 and 1,000 bytes recorded in a file of 10,000 leave 5,904, cut to 1,000, so no
    // size change is reported.
    if (offset_ > 0) found_size_ = std::min<uint64_t>(found_size_, recorded_);
  }
  return opened_;
}

size_t CFileEntrySource::Read(uint8_t* buffer, size_t n, bool&) {
  // With 5,000 bytes recorded, reads of 2,048 return 2,048, 2,048, 904 and then 0, which cuts a
  // file that grew.
  const uint64_t left = uint64_t(recorded_) - uint64_t(delivered_);
  const size_t want = size_t(std::min<uint64_t>(n, left));
  if (want == 0) return 0;
  size_t got = 0;
  while (opened_ && got < want) {
    size_t part = 0;
    if (offset_ == 0)
      part = file_.Read(buffer + got, want - got);
    else if (file_.ReadAt(position_, buffer + got, want - got))
      part = want - got;
    if (part == 0) break;
    got += part;
    position_ += part;
  }
  std::memset(buffer + got, 0, want - got);
  zeros_ += want - got;
  // Zeros count as delivered, so the total reaches the recorded size even when the file never
  // opened.
  delivered_ += double(want);
  return want;
}

bool CFileEntrySource::Close() {
  file_.Close();
  return true;
}

std::string CFileEntrySource::Difference() const {
  const std::string recorded = std::to_string(recorded_) + " bytes";
  if (!opened_)
    return "it can no longer be read; the disc holds " + recorded + " of zeros in its place";
  // Until everything is delivered zeros_ may still grow, so no byte counts are given before then.
  const bool done = uint64_t(delivered_) == recorded_;
  std::string what;
  if (replaced_) what = "another file took its place since the disc was laid out";
  if (found_size_ != recorded_)
    what += (what.empty() ? "" : ", ") +
            std::string("its size changed since the disc was laid out: ") + recorded + " then, " +
            std::to_string(found_size_) + " now";
  if (what.empty() && zeros_ == 0) return std::string();
  if (what.empty()) what = "it shrank while it was read";
  if (!done) return what;
  if (zeros_ > 0)
    return what + "; the disc holds the " + std::to_string(recorded_ - zeros_) +
           " bytes it had and " + std::to_string(zeros_) + " bytes of zeros";
  if (found_size_ > recorded_) return what + "; the disc holds its first " + recorded;
  return what;
}

}  // namespace qr::disc
