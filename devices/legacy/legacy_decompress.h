#pragma once
// The QIC-122 (LZS) decoder of compressed legacy tape blocks: bits are taken most significant
// first; a 0 bit opens a literal byte, 1 a string of a 7-bit (after 1) or 11-bit (after 0)
// offset into a 2048-byte history and a length of 2 to 7 bits or 8 plus 4-bit nibbles that
// continue while they are 15. A string of short offset 0 is the end marker of a record.
//
// The decoder keeps its state between calls, so input and output may come in any pieces.

#include <cstddef>
#include <cstdint>

namespace qr::legacy {

class legacy_decoder {
 public:
  static constexpr size_t window_size = 2048;

  legacy_decoder() { reset(); }

  // Start state: end flag clear, history empty, no bits held.
  void reset();
  // Decodes while the end marker has not been met and output room remains; stops (keeping
  // its state) when the input runs out. The four values are advanced and reduced in place.
  // Returns true once the end marker was decoded; output room 0 returns at once.
  bool run(const uint8_t*& in, size_t& in_left, uint8_t*& out, size_t& out_left);
  bool ended() const { return ended_; }

 private:
  enum state : uint8_t {
    start,
    token,
    string_kind,
    short_offset,
    end_marker,
    long_offset,
    literal,
    length_short,
    length_long,
    length_nibbles,
    copy_setup,
    copy,
  };

  // Makes `count` bits available from the input; false when the input ran out first.
  bool need(int count, const uint8_t*& in, size_t& in_left);
  uint32_t take(int count);
  void put(uint8_t byte, uint8_t*& out, size_t& out_left);

  state state_ = start;
  bool ended_ = false;
  uint32_t bits_ = 0;
  int bit_count_ = 0;
  uint8_t window_[window_size] = {};
  size_t position_ = 0;
  size_t offset_ = 0;
  uint32_t length_ = 0;
  size_t source_ = 0;
};

// The process-wide decoder of the legacy tape readers. With *in_left 0 the decoder is reset
// instead. Returns 1 when the end marker was decoded, else 0; the four values are updated.
int legacy_decompress(const uint8_t** in, uint8_t** out, size_t* in_left, size_t* out_left);
void legacy_decompress_reset();

}  // namespace qr::legacy
