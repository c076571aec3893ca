/*
 * Turns the archive's bytes into blocks of volume data, passed on as read or unwrapped from stored
 * and compressed frames. next() calls find_frame() whenever the current frame is used up, then
 * reads the frame in pieces and expands them if needed. The pointers handed out lead into the
 * reader's own buffers, so a block is valid only until the following call.
 */
#include "plugins/legacy/block_reader.h"

#include <algorithm>

#include "devices/legacy/legacy_decompress.h"

namespace qr::legacyset {

namespace {

// Padding at the end of a segment shorter than this holds no frame.
constexpr uint32_t max_padding = 18;

}  // namespace

block_reader::block_reader(archive_device& device)
    : device_(device), raw_(block_size), expanded_(3 * block_size) {}

void block_reader::set_transform(int mode) {
  mode_ = mode;
  reset_transform();
  if (mode_ != 0) legacy::legacy_decompress_reset();
}

void block_reader::reset_transform() {
  frame_left_ = 0;
  leftover_offset_ = 0;
  leftover_count_ = 0;
}

bool block_reader::read_exact(uint8_t* into, size_t n) { return device_.read(into, n) == n; }

bool block_reader::skip(size_t n) {
  uint8_t sink[max_padding];
  while (n > 0) {
    const size_t step = std::min(n, sizeof sink);
    if (!read_exact(sink, step)) return false;
    n -= step;
  }
  return true;
}

bool block_reader::find_frame() {
  uint8_t word[2];
  const uint32_t used = device_.used_in_segment();
  // Zero used bytes means the device stands at the start of a segment, so no remainder has to be
  // passed over before the header.
  if (used != 0) {
    const uint32_t room = segment_size - used;
    if (room > max_padding) {
      if (!read_exact(word, 2)) return false;
      // Little-endian: the bytes 0x00 0x82 give 0x8200, a stored frame of 0x0200 = 512 bytes.
      const uint16_t w = static_cast<uint16_t>(word[0] | word[1] << 8);
      if ((w & 0x8000) != 0) {
        frame_stored_ = true;
        frame_new_ = false;
        frame_left_ = w & 0x7FFFu;
        return true;
      }
      // The frame word is already consumed: with 100 bytes of room, 98 are left to skip.
      if (!skip(room - 2)) return false;
    } else if (!skip(room)) {
      return false;
    }
  }
  header_segment_ = device_.segment();
  uint8_t header[12];
  const size_t header_length = mode_ == 1 ? 4 : mode_ == 2 ? 8 : 12;
  if (!read_exact(header, header_length) || !read_exact(word, 2)) return false;
  const uint16_t w = static_cast<uint16_t>(word[0] | word[1] << 8);
  frame_stored_ = (w & 0x8000) != 0;
  frame_left_ = w & 0x7FFFu;
  frame_new_ = !frame_stored_;
  return true;
}

bool block_reader::next(const uint8_t*& data, size_t& length) {
  if (mode_ == 0) {
    length = device_.read(raw_.data(), raw_.size());
    data = raw_.data();
    return length > 0;
  }
  for (;;) {
    if (frame_left_ == 0 && leftover_count_ == 0) {
      if (!find_frame()) return false;
      continue;  // an empty frame: look for the next one
    }
    // frame_left_ counts the frame's bytes not yet read from the archive; the leftover is
    // input already read that the expander had no room for.
    const uint8_t* in = raw_.data() + leftover_offset_;
    size_t in_left = leftover_count_;
    if (in_left == 0) {
      // A frame of 20000 bytes is read as 8192, 8192 and 3616 bytes over successive passes.
      const size_t want = std::min<size_t>(frame_left_, raw_.size());
      if (!read_exact(raw_.data(), want)) return false;
      frame_left_ -= static_cast<uint32_t>(want);
      in = raw_.data();
      in_left = want;
    }
    if (frame_stored_) {
      data = in;
      length = in_left;
      return true;
    }
    if (frame_new_) {
      // Each compressed frame starts with a fresh expander, but its later pieces depend on the
      // earlier ones, so the flag is cleared at once.
      legacy::legacy_decompress_reset();
      frame_new_ = false;
    }
    uint8_t* out = expanded_.data();
    size_t out_left = expanded_.size();
    const int ended = legacy::legacy_decompress(&in, &out, &in_left, &out_left);
    if (ended != 0 || in_left == 0) {
      leftover_count_ = 0;
      leftover_offset_ = 0;
      // After the end marker the rest of the frame is dropped.
      if (ended != 0 && frame_left_ > 0) {
        if (!skip(frame_left_)) return false;
        frame_left_ = 0;
      }
    } else {
      // Input remains although the expander stopped: the next pass resumes at this offset before
      // any further read overwrites raw_.
      leftover_offset_ = static_cast<size_t>(in - raw_.data());
      leftover_count_ = in_left;
    }
    length = expanded_.size() - out_left;
    data = expanded_.data();
    if (length > 0) return true;
  }
}

}  // namespace qr::legacyset
