// The QIC-122 decoder on hand-made bit streams.
#include "devices/legacy/legacy_decompress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qr::legacy {
namespace {

// Bits, most significant first, packed into bytes (the last byte zero-padded).
class bit_writer {
 public:
  // A zero byte is added whenever the bit count reaches a byte boundary, and only one bits are
  // then set in it, so the unused tail stays zero. Writing 0b11 to an empty writer gives 0xC0.
  // Bits of value above count are ignored.
  bit_writer& bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> (used_ % 8));
      ++used_;
    }
    return *this;
  }
  // A 0 bit announces a plain byte, so each literal takes nine bits. 'Q' (0x51) alone packs to
  // 0x28, 0x80.
  bit_writer& literal(char c) { return bits(0, 1).bits(uint8_t(c), 8); }
  // The marker is coded as a string with a short offset of zero, a distance no real string can
  // have.
  bit_writer& end_marker() { return bits(0b11, 2).bits(0, 7); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int used_ = 0;
};

struct decoded {
  std::string text;
  bool ended = false;
  size_t input_left = 0;
};

// Decodes in a single call. The decoder moves the pointers and lowers the counts it is given, so
// the output length is the room offered minus the room left.
decoded decode(const std::vector<uint8_t>& input, size_t room = 4096) {
  legacy_decoder decoder;
  std::string out(room, '\0');
  const uint8_t* in = input.data();
  size_t in_left = input.size();
  auto* cursor = reinterpret_cast<uint8_t*>(out.data());
  size_t out_left = room;
  decoded result;
  result.ended = decoder.run(in, in_left, cursor, out_left);
  out.resize(room - out_left);
  result.text = out;
  result.input_left = in_left;
  return result;
}

TEST(LegacyDecompress, LiteralsAndEndMarker) {
  bit_writer w;
  w.literal('Q').literal('r').end_marker();
  const decoded d = decode(w.bytes());
  EXPECT_EQ(d.text, "Qr");
  EXPECT_TRUE(d.ended);
}

TEST(LegacyDecompress, StringLengths) {
  struct length_case {
    std::vector<std::pair<uint32_t, int>> code;
    size_t length;
  };
  // Each code is a list of value and bit count pairs. Lengths 2 to 4 take two bits and 5 to 7 take
  // four. From 8 on, four-bit groups are added to 8, and a group of 1111 says that another
  // follows.
  const length_case cases[] = {
      {{{0b00, 2}}, 2},
      {{{0b10, 2}}, 4},
      {{{0b11, 2}, {0b00, 2}}, 5},
      {{{0b11, 2}, {0b10, 2}}, 7},
      {{{0b11, 2}, {0b11, 2}, {0b0000, 4}}, 8},
      // 11 11 then 1111 1111 0011: 8 + 15 + 15 + 3.
      {{{0b11, 2}, {0b11, 2}, {0b1111, 4}, {0b1111, 4}, {0b0011, 4}}, 41},
  };
  for (const auto& c : cases) {
    bit_writer w;
    w.literal('a').bits(0b11, 2).bits(1, 7);  // string of short offset 1
    for (auto [value, count] : c.code) w.bits(value, count);
    w.end_marker();
    const decoded d = decode(w.bytes());
    // Offset 1 copies the byte just written, so the string feeds on its own output. One literal
    // plus a length of 41 gives 42 letters.
    EXPECT_EQ(d.text, std::string(c.length + 1, 'a')) << c.length;
    EXPECT_TRUE(d.ended);
  }
}

TEST(LegacyDecompress, LongOffsetReachesBackIntoTheHistory) {
  bit_writer w;
  const std::string start = "abcdef";
  for (char c : start) w.literal(c);
  // The first bit marks a string and the second picks the offset width: 0 for 11 bits, 1 for 7.
  // Six back from the end of "abcdef" is 'a', so four bytes copy "abcd".
  w.bits(0b10, 2).bits(6, 11).bits(0b10, 2);  // long offset 6, length 4
  w.end_marker();
  EXPECT_EQ(decode(w.bytes()).text, "abcdefabcd");
}

TEST(LegacyDecompress, EndMarkerStopsTheDecoder) {
  bit_writer w;
  // The first literal and the marker take 18 bits and so end inside the third byte. The second
  // literal brings the stream to 27 bits, which leaves a fourth byte for the decoder to leave
  // alone.
  w.literal('x').end_marker().literal('y');
  const decoded d = decode(w.bytes());
  EXPECT_EQ(d.text, "x");
  EXPECT_TRUE(d.ended);
  EXPECT_GT(d.input_left, 0u);  // the bytes behind the marker are not taken
}

TEST(LegacyDecompress, NoOutputRoomTakesNothing) {
  bit_writer w;
  w.literal('x').end_marker();
  const decoded d = decode(w.bytes(), 0);
  EXPECT_EQ(d.input_left, w.bytes().size());
  EXPECT_FALSE(d.ended);
}

TEST(LegacyDecompress, PiecesOfInputAndOutputGiveTheSameBytes) {
  bit_writer w;
  // The string has offset 2 and length 8 + 3 = 11, so it repeats "ab" past its own start and stops
  // on an 'a'.
  w.literal('a').literal('b').bits(0b11, 2).bits(2, 7).bits(0b11, 2).bits(0b11, 2).bits(3, 4);
  w.literal('c').end_marker();
  const std::string whole = decode(w.bytes()).text;
  ASSERT_EQ(whole, "ab" + std::string("abababababa") + "c");

  legacy_decoder decoder;
  std::string out;
  const uint8_t* in = w.bytes().data();
  bool ended = false;
  for (size_t i = 0; i < w.bytes().size() && !ended; ++i) {
    size_t in_left = 1;
    const uint8_t* byte = in + i;
    // The same input byte is offered until the decoder takes it, since one byte can lead to
    // several bytes of output. With room for one byte, room == 0 means that a byte was written.
    while (in_left && !ended) {
      uint8_t one = 0;
      uint8_t* cursor = &one;
      size_t room = 1;
      ended = decoder.run(byte, in_left, cursor, room);
      if (room == 0) out.push_back(char(one));
    }
  }
  // Output still owed when the last byte came in is drained with no further input.
  for (;;) {
    uint8_t one = 0;
    uint8_t* cursor = &one;
    size_t room = 1, in_left = 0;
    const uint8_t* none = nullptr;
    ended = decoder.run(none, in_left, cursor, room);
    // Room left over means that no output was owed any more.
    if (room) break;
    out.push_back(char(one));
  }
  EXPECT_EQ(out, whole);
}

TEST(LegacyDecompress, ProcessDecoderResetsOnEmptyInput) {
  bit_writer w;
  w.literal('z').end_marker();
  std::vector<uint8_t> out(16);
  const uint8_t* in = w.bytes().data();
  uint8_t* cursor = out.data();
  size_t in_left = w.bytes().size(), room = out.size();
  // The call takes no decoder, so its state lasts from one call to the next. A result of 1 means
  // the end marker has been reached.
  EXPECT_EQ(legacy_decompress(&in, &cursor, &in_left, &room), 1);
  EXPECT_EQ(out[0], 'z');
  // Ended: nothing more is decoded until the decoder is restarted.
  in = w.bytes().data();
  in_left = w.bytes().size();
  EXPECT_EQ(legacy_decompress(&in, &cursor, &in_left, &room), 1);
  // The repeated stream adds nothing: only the first 'z' has used up room.
  EXPECT_EQ(room, out.size() - 1);
  size_t none = 0;
  // Empty input restarts the decoder and returns 0. The next call then decodes the stream again
  // from in and in_left, which the call after the end must have left untouched, and writes behind
  // the first byte.
  EXPECT_EQ(legacy_decompress(&in, &cursor, &none, &room), 0);
  EXPECT_EQ(legacy_decompress(&in, &cursor, &in_left, &room), 1);
  EXPECT_EQ(out[1], 'z');
}

}  // namespace
}  // namespace qr::legacy
