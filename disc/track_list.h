#pragma once
// CTrackList: the tracks of one disc, in order, numbered from 1 and placed one after the
// other; itself a data source that streams its tracks in turn (never two tracks in one Read).
// In image file mode it streams a prepared image file instead.

#include <cstdint>
#include <string>
#include <vector>

#include "disc/data_source.h"
#include "disc/file_source.h"
#include "disc/track.h"

namespace qr::disc {

class CTrackList : public CDataSource {
 public:
  ~CTrackList() override;

  bool Open(const std::string& source_name) override;
  size_t Read(uint8_t* buffer, size_t n, bool& stop) override;
  bool Close() override;

  void SetImageFileMode(bool on) { image_file_mode_ = on; }
  bool GetImageFileMode() const { return image_file_mode_; }
  void SetImageFile(const std::string& path) { image_file_ = path; }
  const std::string& GetImageFile() const { return image_file_; }
  CFileSource& GetImageFileReader() { return image_reader_; }
  void SetDeleteImageFile(bool on) { delete_image_file_ = on; }
  bool GetDeleteImageFile() const { return delete_image_file_; }
  void SetCacheFirst(bool on) { cache_first_ = on; }
  bool GetCacheFirst() const { return cache_first_; }
  // With ownership the list deletes its tracks in Clear and RemoveTrack.
  void SetOwnsTracks(bool on) { owns_tracks_ = on; }
  void Clear();
  size_t TrackCount() const { return tracks_.size(); }
  // n from 1 to the count; false otherwise.
  bool RemoveTrack(int n);
  // A position of 0 or below, or above the count, appends; otherwise the track goes before
  // that position. False without a track.
  bool InsertTrack(CTrack* track, int position);
  bool MoveTrack(int from, int to);
  // Track n (from 1), or null.
  CTrack* GetTrack(int n) const;
  const std::vector<CTrack*>& GetTracks() const { return tracks_; }
  // Total bytes of all tracks into the expected count; returns the total blocks.
  uint32_t ComputeTotalSize();
  // Numbers the tracks 1, 2, 3... and places them end to end from address 0.
  void Renumber();

  // The media catalogue number: exactly 13 digits, else false (and invalid).
  bool SetMCN(const std::string& text);
  // The 13 digits, or null when invalid; the storage is the list's and is reused.
  const char* GetMCN();
  bool McnValid() const { return mcn_valid_; }
  uint8_t McnDigit(int i) const { return i >= 0 && i < 13 ? mcn_digits_[i] : 0; }
  int32_t FirstTrackKind() const;
  int32_t LastTrackKind() const;

 private:
  bool open_track(size_t index);

  std::vector<CTrack*> tracks_;
  bool owns_tracks_ = false;
  bool image_file_mode_ = false;
  std::string image_file_;
  CFileSource image_reader_;
  bool delete_image_file_ = false;
  bool cache_first_ = false;
  bool mcn_valid_ = false;
  uint8_t mcn_digits_[13] = {};
  char mcn_out_[14] = {};
  size_t cursor_ = 0;
  CTrack* current_ = nullptr;
};

}  // namespace qr::disc
