#include "foundation/xml_input.h"

#include "foundation/utf8.h"

namespace qr {

size_t xml_input::read_full(unsigned char* into, size_t length) {
  // A source may deliver less than asked before its end; only an empty read ends the input.
  size_t got = 0;
  while (got < length) {
    const size_t n = source_.read(into + got, length - got);
    if (n == 0 || n > length - got) {
      source_ended_ = true;
      break;
    }
    got += n;
  }
  return got;
}

void xml_input::detect() {
  raw_count_ = read_full(raw_, 2);
  raw_at_ = 0;
  if (raw_count_ < 2) {  // fewer than two bytes: an empty document
    raw_count_ = 0;
    source_ended_ = true;
    encoding_ = encoding::eight_bit;
    return;
  }
  if (raw_[0] == 0xFE && raw_[1] == 0xFF)
    encoding_ = encoding::utf16_be;
  else if (raw_[0] == 0xFF && raw_[1] == 0xFE)
    encoding_ = encoding::utf16_le;
  else
    encoding_ = encoding::eight_bit;
  if (encoding_ != encoding::eight_bit) raw_count_ = 0;  // the mark is not data
}

int xml_input::raw_byte() {
  if (raw_at_ == raw_count_) {
    if (source_ended_) return -1;
    raw_count_ = read_full(raw_, block_size);
    raw_at_ = 0;
    if (raw_count_ == 0) return -1;
  }
  return raw_[raw_at_++];
}

int xml_input::next() {
  if (encoding_ == encoding::unknown) detect();
  int byte;
  if (encoding_ == encoding::eight_bit) {
    byte = raw_byte();
  } else {
    if (utf8_at_ == utf8_count_) {
      const int first = raw_byte();
      if (first < 0) return -1;
      int second = raw_byte();
      if (second < 0) second = 0;  // an odd last byte makes a unit with 0
      const char16_t unit = encoding_ == encoding::utf16_be ? char16_t(first << 8 | second)
                                                            : char16_t(second << 8 | first);
      // Each unit on its own, a surrogate half as a 3-byte group; the text decoder pairs them.
      utf8_count_ = utf8_encode_char(unit, utf8_);
      utf8_at_ = 0;
    }
    byte = static_cast<unsigned char>(utf8_[utf8_at_++]);
  }
  return byte == '\r' || byte == '\n' ? ' ' : byte;
}

}  // namespace qr
