/*
 * Decodes big-endian fields of the table of contents and track information replies. The track
 * accessors depend on GetLastTrack, which in turn depends on DescriptorCount, so one bound keeps
 * their reads inside the received bytes.
 */
#include "disc/disc_records.h"

#include <algorithm>

#include "platform/scsi/byte_fields.h"

namespace qr::disc {

// The length field does not count its own two bytes. A field of 26 gives 28 bytes, less the 4-byte
// header 24, so three descriptors: two tracks and the lead-out.
size_t TocRecord::DescriptorCount() const {
  const size_t stated = size_t(scsi::get_ube(bytes, 2)) + 2;
  const size_t end = std::min({stated, received, toc_size});
  return end > 4 ? (end - 4) / 8 : 0;
}

int TocRecord::GetLastTrack() const {
  const size_t descriptors = DescriptorCount();
  if (descriptors < 2) return 0;
  return int(std::min<size_t>(bytes[3], descriptors - 1));
}

uint32_t TocRecord::GetTrackStart(int n) const {
  if (n < 1 || n > GetLastTrack() + 1) return 0;  // n = last + 1 is the lead-out
  return uint32_t(scsi::get_ube(&bytes[4 + 8 * (n - 1) + 4], 4));
}

uint32_t TocRecord::GetTrackLength(int n) const {
  if (n < 1 || n > GetLastTrack()) return 0;
  // For the last track the next start is the lead-out's.
  return GetTrackStart(n + 1) - GetTrackStart(n);
}

bool TocRecord::IsAudioTrack(int n) const {
  if (n < 1 || n > GetLastTrack()) return false;
  // Control bit 2 marks a data track.
  return (bytes[4 + 8 * (n - 1) + 1] & 0x04) == 0;
}

uint32_t TrackInfoRecord::GetStart() const { return uint32_t(scsi::get_ube(&bytes[8], 4)); }
uint32_t TrackInfoRecord::GetNextWritableAddress() const {
  // The address field means something only while the drive marks it valid.
  return valid && (bytes[7] & 0x01) ? uint32_t(scsi::get_ube(&bytes[12], 4)) : 0;
}
uint32_t TrackInfoRecord::GetFreeBlocks() const {
  return valid ? uint32_t(scsi::get_ube(&bytes[16], 4)) : 0;
}

}  // namespace qr::disc
