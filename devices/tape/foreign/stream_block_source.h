#pragma once
// The tape as the readers of other formats see it, fed by a tape stream: direct reads and
// positioning on its drive for probing and labels, the drive's ring for data, and the
// stream's medium change for sets that go on on another volume.

#include "devices/legacy/tape_block_source.h"
#include "devices/tape/tape_stream.h"

namespace qr {

class stream_block_source : public legacy::tape_block_source {
 public:
  explicit stream_block_source(tape_stream& stream) : stream_(stream) {}

  bool rewind() override;
  bool select_first_partition() override;
  bool space_blocks(int32_t count) override;
  bool space_filemarks(int32_t count) override;
  int read_direct(uint8_t* buffer, uint32_t room, uint32_t& length) override;
  bool start_buffered(uint32_t block_size, bool threaded) override;
  int next_buffered(uint8_t* buffer, uint32_t room, uint32_t& length) override;
  void stop_buffered() override;
  int change_medium() override;
  void log(int level, const char* text) override;

  // The last read from the tape's start found nothing recorded there: the tape is blank.
  bool found_blank() const { return blank_; }

 private:
  tape_stream& stream_;
  bool at_start_ = false;
  bool blank_ = false;
};

}  // namespace qr
