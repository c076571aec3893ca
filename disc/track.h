#pragma once
// CTrack: a data source with the attributes of one track on the disc: number, mode, block
// size, length and addresses, the control flags and the ISRC. The image builder and the image
// file track derive from it; a CTrackList numbers and places its tracks.

#include <cstdint>
#include <string>

#include "disc/byte_buffer.h"
#include "disc/data_source.h"
#include "disc/msf.h"

namespace qr::disc {

// What a status report of a track carries.
struct track_status_record {
  uint16_t track_number = 0;
  uint32_t item = 0;
  uint32_t file_count = 0;
  std::string current_item;
  std::string reason;  // why an item is unreadable, when more is known than that it is
  bool refuses_write = false;  // not one item: the whole image cannot be written (reason: why)
};

class TrackStatusSink {
 public:
  virtual ~TrackStatusSink() = default;
  // `code` is one of track_status_code (disc_codes.h).
  virtual void OnTrackStatus(int32_t code, const track_status_record& record) = 0;
};

class CTrack : public CDataSource {
 public:
  static constexpr uint32_t data_block_size = 2048;
  static constexpr uint32_t audio_block_size = 2352;
  // An image padded to the minimum size holds at least this many blocks.
  static constexpr uint32_t minimum_image_blocks = 0x80000;

  bool SetStatusSink(TrackStatusSink* sink);
  // The length of a file in blocks of `block_size`, rounded up; 0 when it cannot be opened.
  static uint32_t FileBlocks(const std::string& path, uint32_t block_size);
  uint32_t GetBlockSize() const { return block_size_; }
  void SetHeadBlockCount(uint32_t blocks) { head_blocks_ = blocks; }
  uint32_t GetHeadBlockCount() const { return head_blocks_; }
  void SetMinimumSize(bool on) { minimum_size_ = on; }
  bool GetMinimumSize() const { return minimum_size_; }
  byte_buffer& GetHeadBuffer() { return head_buffer_; }
  uint32_t GetImportedVolumeEnd() const { return imported_volume_end_; }
  void SetImportedVolumeEnd(uint32_t end) { imported_volume_end_ = end; }
  // Places the track at a frame count; returns its end, the next track's start.
  uint32_t SetStartAddress(uint32_t frame_count);

  const CMsf& GetLength() const { return length_; }
  const CMsf& GetStart() const { return start_; }
  const CMsf& GetEnd() const { return end_; }
  void SetLength(uint32_t blocks) { length_.SetFrames(blocks); }
  // Length from a file's block count, placed at 0; true when the file gave blocks.
  bool SetLengthFromFile(const std::string& path);

  int32_t GetDataKind() const { return data_kind_; }
  int32_t GetTrackMode() const { return track_mode_; }
  uint16_t GetTrackNumber() const { return track_number_; }
  void SetTrackNumber(uint16_t number) { track_number_ = number; }
  bool CopyPermitted() const { return copy_permitted_; }
  bool PreEmphasis() const { return pre_emphasis_; }
  bool FourChannel() const { return four_channel_; }

  // An ISRC is 12 characters: 5 letters or digits, then 7 digits. Any other text leaves the
  // ISRC invalid (the old one is dropped first).
  bool SetISRC(const std::string& text);
  // The 12 characters, or null when invalid. The storage is the track's and is reused.
  const char* GetISRC();
  bool IsrcValid() const { return isrc_valid_; }
  // The groups of a valid ISRC: country (2), owner (3), year (2), serial (5).
  std::string IsrcCountry() const;
  std::string IsrcOwner() const;
  std::string IsrcYear() const;
  std::string IsrcSerial() const;

 protected:
  void Report(int32_t code);

  uint16_t track_number_ = 0;
  int32_t track_mode_ = 0;
  uint32_t block_size_ = audio_block_size;
  int32_t data_kind_ = 0;
  CMsf length_, start_, end_;
  bool copy_permitted_ = false;
  bool pre_emphasis_ = false;
  bool four_channel_ = false;
  uint32_t head_blocks_ = 32;
  bool minimum_size_ = false;
  byte_buffer head_buffer_;
  uint32_t imported_volume_end_ = 0;
  TrackStatusSink* status_sink_ = nullptr;
  track_status_record status_;

 private:
  std::string isrc_text() const;

  bool isrc_valid_ = false;
  char isrc_prefix_[5] = {};
  uint8_t isrc_digits_[7] = {};
  char isrc_out_[13] = {};
};

}  // namespace qr::disc
