#pragma once
// The character feed of one XML parse: reads the byte source in blocks, recognises a UTF-16
// byte-order mark and re-encodes UTF-16 input as UTF-8, and hands the tokenizer one byte at
// a time with every line end turned into a blank. Eight-bit input (UTF-8 or ANSI) passes
// unchanged. Used only by the XML reader.

#include <cstddef>

#include "foundation/byte_source.h"

namespace qr {

class xml_input {
 public:
  static constexpr size_t block_size = 2048;

  explicit xml_input(byte_source& source) : source_(source) {}
  xml_input(const xml_input&) = delete;
  xml_input& operator=(const xml_input&) = delete;

  // The next byte (0-255), carriage return and line feed as a blank; -1 at the end.
  int next();

 private:
  enum class encoding { unknown, eight_bit, utf16_be, utf16_le };

  void detect();
  int raw_byte();
  // Reads until `length` bytes arrived or the source gave nothing more.
  size_t read_full(unsigned char* into, size_t length);

  byte_source& source_;
  encoding encoding_ = encoding::unknown;
  bool source_ended_ = false;
  unsigned char raw_[block_size];
  size_t raw_at_ = 0, raw_count_ = 0;
  char utf8_[3];  // one re-encoded UTF-16 unit
  int utf8_at_ = 0, utf8_count_ = 0;
};

}  // namespace qr
