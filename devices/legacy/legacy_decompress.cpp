/*
 * Expands compressed tape data with a state machine that can stop at any bit and resume. run()
 * asks need() for a whole field before take() removes it, so a state is left only when its field
 * is complete. Decoded bytes pass through put(), which feeds both the output and the circular
 * history that later strings copy from. legacy_decompress() wraps one decoder shared by the whole
 * process, so two streams must not be interleaved through it.
 */
#include "devices/legacy/legacy_decompress.h"

#include <cstring>

namespace qr::legacy {
namespace {

constexpr uint32_t nibble_more = 15;
// A hostile run of 15-nibbles cannot grow a length beyond what any block can expand to.
constexpr uint32_t length_limit = 1u << 24;

}  // namespace

void legacy_decoder::reset() {
  state_ = start;
  ended_ = false;
  bits_ = 0;
  bit_count_ = 0;
  // With a zeroed history, an offset reaching before the first decoded byte yields zeros and not
  // bytes of an earlier stream.
  std::memset(window_, 0, sizeof window_);
  position_ = offset_ = source_ = 0;
  length_ = 0;
}

bool legacy_decoder::need(int count, const uint8_t*& in, size_t& in_left) {
  // Bits gathered before the input ran out stay held for the next call. At most 10 bits are held
  // when a byte is added, so 18 is the peak and 32 bits suffice.
  while (bit_count_ < count) {
    if (in_left == 0) return false;
    bits_ = bits_ << 8 | *in++;
    --in_left;
    bit_count_ += 8;
  }
  return true;
}

uint32_t legacy_decoder::take(int count) {
  // Needs a successful need() for the same count. With 11 bits held, taking 7 shifts by 4 and
  // leaves the low 4.
  bit_count_ -= count;
  const uint32_t value = (bits_ >> bit_count_) & ((1u << count) - 1);
  bits_ &= (1u << bit_count_) - 1;
  return value;
}

void legacy_decoder::put(uint8_t byte, uint8_t*& out, size_t& out_left) {
  *out++ = byte;
  --out_left;
  window_[position_] = byte;
  position_ = (position_ + 1) % window_size;
}

bool legacy_decoder::run(const uint8_t*& in, size_t& in_left, uint8_t*& out, size_t& out_left) {
  while (!ended_ && out_left > 0) {
    switch (state_) {
      case start:
        state_ = token;
        break;
      case token:
        // ended_ is still false inside the loop, so running out of input returns false with the
        // state kept.
        if (!need(1, in, in_left)) return ended_;
        state_ = take(1) ? string_kind : literal;
        break;
      case string_kind:
        if (!need(1, in, in_left)) return ended_;
        length_ = 0;
        state_ = take(1) ? short_offset : long_offset;
        break;
      case short_offset:
        if (!need(7, in, in_left)) return ended_;
        offset_ = take(7);
        state_ = offset_ ? length_short : end_marker;
        break;
      case end_marker:
        // Dropping the held bits discards the padding of the last byte. ended_ stays set, and
        // run() does nothing more until reset().
        ended_ = true;
        position_ = offset_ = source_ = 0;
        length_ = 0;
        bits_ = 0;
        bit_count_ = 0;
        state_ = start;
        break;
      case long_offset:
        if (!need(11, in, in_left)) return ended_;
        offset_ = take(11);
        state_ = length_short;
        break;
      case literal:
        if (!need(8, in, in_left)) return ended_;
        put(static_cast<uint8_t>(take(8)), out, out_left);
        state_ = token;
        break;
      case length_short:
      case length_long: {
        if (!need(2, in, in_left)) return ended_;
        // 00, 01, 10 are lengths 2 to 4 (after 11: 5 to 7); 11 leads on.
        const uint32_t code = take(2);
        const bool first = state_ == length_short;
        if (code < 3) {
          length_ = (first ? 2 : 5) + code;
          state_ = copy_setup;
        } else if (first) {
          state_ = length_long;
        } else {
          length_ = 8;
          state_ = length_nibbles;
        }
        break;
      }
      case length_nibbles: {
        if (!need(4, in, in_left)) return ended_;
        const uint32_t nibble = take(4);
        // Nibbles 15 and 3 give 8 + 15 + 3 = 26. Past the limit nibbles are still consumed but not
        // added, which keeps the bit stream in step.
        if (length_ < length_limit) length_ += nibble;
        if (nibble != nibble_more) state_ = copy_setup;
        break;
      }
      case copy_setup:
        // Adding the window size first avoids unsigned wrap: position 5 with offset 10 gives 2043.
        source_ = (position_ + window_size - offset_) % window_size;
        state_ = copy;
        break;
      case copy:
        // Copies byte by byte because a string may overlap its own output: offset 1 with length 4
        // repeats the last byte four times. When the output fills up, length_ and source_ hold the
        // place.
        while (length_ > 0 && out_left > 0) {
          const uint8_t byte = window_[source_];
          source_ = (source_ + 1) % window_size;
          put(byte, out, out_left);
          --length_;
        }
        if (length_ == 0) state_ = token;
        break;
    }
  }
  return ended_;
}

namespace {

// One legacy tape is read at a time in a process; the plug-ins that carry this library have
// their own copy of it.
legacy_decoder& process_decoder() {
  static legacy_decoder decoder;
  return decoder;
}

}  // namespace

int legacy_decompress(const uint8_t** in, uint8_t** out, size_t* in_left, size_t* out_left) {
  legacy_decoder& decoder = process_decoder();
  // Empty input is not a pause: a call with none in the middle of a record loses the decoder's
  // place.
  if (*in_left == 0) {
    decoder.reset();
    return 0;
  }
  return decoder.run(*in, *in_left, *out, *out_left) ? 1 : 0;
}

void legacy_decompress_reset() { process_decoder().reset(); }

}  // namespace qr::legacy
