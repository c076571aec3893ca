#pragma once
// A tape block source over SIMH tape images, one per volume, standing in for the tape stream
// in the tests: records and filemarks, direct and buffered reads, spacing, and a changer
// that loads the next image.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/legacy/tape_block_source.h"

namespace qr::legacy::testing {

using tape_record = std::optional<std::vector<uint8_t>>;  // nullopt: a filemark

// The records of a SIMH image; empty when it cannot be read.
std::vector<tape_record> read_tap(const std::string& path);

class tape_image_source : public tape_block_source {
 public:
  explicit tape_image_source(std::vector<std::string> volumes, bool changer = false);
  explicit tape_image_source(std::vector<tape_record> records);

  bool rewind() override;
  bool select_first_partition() override { return true; }
  bool space_blocks(int32_t count) override;
  bool space_filemarks(int32_t count) override;
  int read_direct(uint8_t* buffer, uint32_t room, uint32_t& length) override;
  bool start_buffered(uint32_t block_size, bool threaded) override;
  int next_buffered(uint8_t* buffer, uint32_t room, uint32_t& length) override;
  void stop_buffered() override { buffered_ = false; }
  int change_medium() override;
  void log(int level, const char* text) override;

  // The user loads the next volume.
  bool load_next();
  size_t position() const { return position_; }
  bool buffered() const { return buffered_; }
  bool last_threaded() const { return threaded_; }
  uint32_t buffered_block() const { return block_size_; }
  const std::vector<std::string>& messages() const { return messages_; }
  bool logged(const std::string& text) const;

 private:
  int read_record(uint8_t* buffer, uint32_t room, uint32_t& length);

  std::vector<std::string> volumes_;
  size_t volume_ = 0;
  bool changer_ = false;
  std::vector<tape_record> records_;
  size_t position_ = 0;
  bool buffered_ = false;
  bool threaded_ = false;
  uint32_t block_size_ = 0;
  std::vector<std::string> messages_;
};

}  // namespace qr::legacy::testing
