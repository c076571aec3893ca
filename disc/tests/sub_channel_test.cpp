// Sub-channel entries, their CRC and the packed MCN and ISRC, against vectors that Python
// computes from the Q bytes alone (binascii.crc_hqx for the CRC, its own bit spreading for the
// P-W form).
#include "disc/sub_channel.h"

#include <gtest/gtest.h>

#include <cstring>

#include "disc/bcd.h"
#include "disc/mcn_isrc.h"
#include "disc/sub_code_crc.h"
#include "disc/tests/python_check.h"

namespace qr::disc::testing {
namespace {

// For each argument (Q0-Q9 in hex, then 0 or 1 for P): the P-Q form and the P-W form.
constexpr char entry_forms[] = R"PY(
import binascii, sys
for arg in sys.argv[1:]:
    q = bytes.fromhex(arg[:20]); p = arg[20] == '1'
    crc = binascii.crc_hqx(q, 0)
    pq = q + bytes([crc >> 8, crc & 255, 0, 0, 0, 0x80 if p else 0])
    inv = crc ^ 0xFFFF
    qq = q + bytes([inv >> 8, inv & 255])
    pw = bytes((0x80 if p else 0) | (((qq[i // 8] >> (7 - i % 8)) & 1) << 6) for i in range(96))
    print(pq.hex(), pw.hex())
)PY";

TEST(SubCodeCrc, MatchesPythonCrcHqx) {
  const std::string check = "123456789";
  // 0x31C3 is the published check value for this text with polynomial 0x1021 and a start value of
  // 0, so this line holds even without Python.
  EXPECT_EQ(sub_code_crc(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x31C3);
  const std::vector<std::string> samples = {
      "", "00", "ff", "4100a0000003000100", "0123456789abcdef", "80000000414c42554d004f4e45004142"};
  std::string args;
  const auto lines = python_lines(
      "import binascii, sys\nfor a in sys.argv[1:]: print(binascii.crc_hqx(bytes.fromhex(a), 0))",
      samples);
  // When the script fails, python_lines puts the failure message first, so printing the front line
  // shows the cause.
  ASSERT_EQ(lines.size(), samples.size()) << lines.front();
  for (size_t i = 0; i < samples.size(); ++i) {
    std::vector<uint8_t> bytes;
    // Two hex digits make one byte. The bound adds to k instead of subtracting from the size,
    // which is unsigned and would wrap for the sample without characters.
    for (size_t k = 0; k + 1 < samples[i].size(); k += 2)
      bytes.push_back(uint8_t(std::stoi(samples[i].substr(k, 2), nullptr, 16)));
    EXPECT_EQ(sub_code_crc(bytes.data(), bytes.size()), std::stoul(lines[i])) << samples[i];
  }
}

// Q bytes also carry codes that are no decimal numbers, such as point A0h or lead-out track AAh.
// Passing them unchanged lets one setter take both: 12 becomes 12h, while A1h (161, above 99)
// stays A1h.
TEST(Bcd, ValuesOutsideTwoDigitsPassUnchanged) {
  EXPECT_EQ(to_bcd(12), 0x12);
  EXPECT_EQ(to_bcd(99), 0x99);
  EXPECT_EQ(to_bcd(0xA1), 0xA1);
  EXPECT_EQ(from_bcd(0x59), 59);
  EXPECT_EQ(from_bcd(0xAA), 0xAA);
  EXPECT_EQ(from_bcd(0x1A), 0x1A);
  EXPECT_FALSE(is_bcd(0xA0));
  EXPECT_TRUE(is_bcd(0x99));
}

TEST(McnIsrc, PackAsTheQChannelCarriesThem) {
  const uint8_t digits[] = "0123456789012";
  const packed_code mcn = pack_mcn(digits);
  // Thirteen digits fill six and a half bytes, two to a byte with the first in the high half; the
  // remaining 12 bits are zero.
  EXPECT_EQ(hex(mcn.data(), 8), "0123456789012000");
  EXPECT_EQ(unpack_mcn(mcn.data()), "0123456789012");
  const uint8_t values[13] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2};
  EXPECT_EQ(pack_mcn(values), mcn);  // digit values pack as characters do

  // A letter's code is its ASCII value less 30h: 'A' is 41h, giving 11h or 17. Lower case counts
  // as upper case.
  EXPECT_EQ(isrc_code('a'), 17);
  EXPECT_EQ(isrc_code('A'), 17);
  EXPECT_EQ(isrc_code('Z'), 42);
  EXPECT_EQ(isrc_code('0'), 0);
  // A character without a code gives 0, the same as '0', so the code alone can't reveal a bad
  // text; isrc_text_valid has to.
  EXPECT_EQ(isrc_code('-'), 0);
  const packed_code isrc = pack_isrc("AB1CD0123456");
  // Five 6-bit codes, two zero bits, then seven BCD digits and four zero bits. A, B, 1, C, D are
  // 17, 18, 1, 19, 20, whose bits run together as 45 20 53 50.
  EXPECT_EQ(hex(isrc.data(), 8), "4520535001234560");
  EXPECT_EQ(unpack_isrc(isrc.data()), "AB1CD0123456");
  EXPECT_EQ(pack_isrc("ab1cd0123456"), isrc);

  EXPECT_TRUE(isrc_text_valid("AB1CD0123456"));
  // One rule broken at a time: eleven characters, a letter among the last seven, which must be
  // digits, and a hyphen among the first five.
  EXPECT_FALSE(isrc_text_valid("AB1CD012345"));
  EXPECT_FALSE(isrc_text_valid("AB1CD012345X"));
  EXPECT_FALSE(isrc_text_valid("AB-CD0123456"));
  EXPECT_TRUE(mcn_text_valid("0123456789012"));
  EXPECT_FALSE(mcn_text_valid("012345678901"));
}

// Fills an entry of either form the same way.
using filler = void (*)(CSubChannel&);

struct EntryCase {
  const char* name;
  int kind;
  // Takes the base class, so one function fills both the P-Q and the P-W entry and the two can't
  // drift apart.
  filler fill;
  const char* q;  // Q0-Q9 as the disc must carry them
  bool p;
};

// The first byte of q holds the control in its high half and the mode in its low half, so control
// 4 in a table of contents entry gives 41h.
const EntryCase entry_cases[] = {
    {"toc A0", sub_kind_toc,
     [](CSubChannel& e) {
       e.SetControl(4);
       e.SetPoint(0xA0);
       e.SetRelativeTime(3);
       e.SetPMin(1);
       e.SetPSec(0);
     },
     "4100a000000300010000", false},
    {"toc track", sub_kind_toc,
     [](CSubChannel& e) {
       e.SetControl(4);
       e.SetPoint(12);
       // Times are in frames, 75 to a second and 4500 to a minute: this is 02:30:74, stored in BCD
       // as 02 30 74.
       e.SetRelativeTime(4500 * 2 + 75 * 30 + 74);
       e.SetPMin(25);
       e.SetPSec(59);
       e.SetPFrame(74);
     },
     "41001202307400255974", false},
    {"position", sub_kind_position,
     [](CSubChannel& e) {
       e.SetControl(4);
       e.SetTrackNumber(12);
       e.SetIndex(1);
       e.SetRelativeTime(150);
       // 300 frames are 00:04:00; the setter writes the time as given, without adding a lead-in
       // offset.
       e.SetAbsoluteTime(300);
       e.SetP(true);
     },
     "41120100020000000400", true},
    {"lead-out", sub_kind_position,
     [](CSubChannel& e) {
       e.SetControl(0);
       // AAh is above 99, so it reaches Q1 as it is, not turned into BCD.
       e.SetTrackNumber(0xAA);
       e.SetIndex(1);
       e.SetAbsoluteTime(90000);
     },
     "01aa0100000000200000", false},
    {"mcn", sub_kind_mcn,
     [](CSubChannel& e) {
       const uint8_t digits[] = "0123456789012";
       e.SetMCN(digits);
       // Goes to Q9, the last byte before the CRC, behind the eight packed bytes of the code.
       e.SetAFrame(5);
     },
     "02012345678901200005", false},
    {"isrc", sub_kind_isrc,
     [](CSubChannel& e) {
       e.SetControl(4);
       e.SetISRC("AB1CD0123456");
       e.SetAFrame(7);
     },
     "43452053500123456007", false},
};

TEST(SubChannel, EntriesMatchIndependentVectors) {
  std::vector<std::string> args;
  for (const EntryCase& c : entry_cases) args.push_back(std::string(c.q) + (c.p ? "1" : "0"));
  const auto lines = python_lines(entry_forms, args);
  ASSERT_EQ(lines.size(), args.size()) << lines.front();
  const CSubChannelPQ pq_proto;
  const CSubChannelPW pw_proto;
  for (size_t i = 0; i < args.size(); ++i) {
    const EntryCase& c = entry_cases[i];
    SCOPED_TRACE(c.name);
    auto pq = pq_proto.Create(c.kind);
    auto pw = pw_proto.Create(c.kind);
    // The CRC covers Q0 to Q9, so it must be computed after the last field is set.
    c.fill(*pq);
    c.fill(*pw);
    pq->ComputeCRC();
    pw->ComputeCRC();
    // The script prints both forms on one line with a space between, and the same is built here:
    // 16 bytes, then 96.
    EXPECT_EQ(hex(pq->GetData(), pq->GetSize()) + " " + hex(pw->GetData(), pw->GetSize()),
              lines[i]);
    EXPECT_TRUE(pq->CheckCRC());
    EXPECT_TRUE(pw->CheckCRC());
    EXPECT_EQ(pq->GetMode(), c.kind);
    EXPECT_EQ(pq->IsValid(), std::string(c.name) != "lead-out");  // tracks 1-99 only
  }
}

TEST(SubChannel, FieldsReadBack) {
  auto made = CSubChannelPW().Create(sub_kind_position);
  CSubChannel& e = *made;
  e.SetPoint(0xA1);
  EXPECT_EQ(e.GetQ(2), 0xA1);
  e.SetTrackNumber(12);
  EXPECT_EQ(e.GetQ(1), 0x12);
  EXPECT_EQ(e.GetTrackNumber(), 12);
  e.SetControl(6);
  EXPECT_EQ(e.GetControl(), 6);
  // Control 6 fills the high half only; the mode set by Create stays in the low half.
  EXPECT_EQ(e.GetQ(0), 0x61);  // a position entry writes ADR 1
  e.SetMode(3);
  EXPECT_EQ(e.GetMode(), sub_kind_isrc);
  // Changing the mode likewise leaves the control alone: 61h becomes 63h.
  EXPECT_EQ(e.GetQ(0), 0x63);
  e.SetISRC("ab1cd0123456");
  EXPECT_EQ(e.GetISRC(), "AB1CD0123456");
  const uint8_t digits[] = "9876543210123";
  e.SetMCN(digits);
  EXPECT_EQ(e.GetMCN(), "9876543210123");
}

TEST(SubChannel, PwSpreadsQOverBitSix) {
  auto e = CSubChannelPW().Create(sub_kind_position);
  e->SetControl(4);  // Q0 = 41h
  // 41h is 0100 0001 and goes out highest bit first, one bit to a byte, so only bytes 1 and 7 have
  // bit 6 set.
  for (size_t i = 0; i < 8; ++i)
    EXPECT_EQ((e->GetData()[i] >> 6) & 1, i == 1 || i == 7 ? 1 : 0) << i;
  e->SetP(true);
  for (size_t i = 0; i < 96; ++i) ASSERT_EQ(e->GetData()[i] & 0x80, 0x80);
}

TEST(SubChannel, CrcOfZeroQAndWhichFormInverts) {
  CSubChannelPQ pq;
  CSubChannelPW pw;
  pq.ComputeCRC();
  pw.ComputeCRC();
  // Ten zero bytes have a CRC of 0. The P-Q form stores it plain and the P-W form stores it
  // inverted, as FFFFh.
  EXPECT_EQ(pq.GetQ(10) << 8 | pq.GetQ(11), 0);
  EXPECT_EQ(pw.GetQ(10) << 8 | pw.GetQ(11), 0xFFFF);

  // The plain CRC in a P-W entry and the inverted one in a P-Q entry are both wrong.
  uint8_t raw_pw[96] = {};
  std::memcpy(raw_pw, pw.GetData(), 96);
  // Eight bytes carry one Q byte, so Q10 starts at byte 80.
  for (size_t i = 80; i < 96; ++i) raw_pw[i] &= uint8_t(~0x40);  // Q10-Q11 = 0: the plain CRC
  EXPECT_FALSE(pw.Clone(raw_pw)->CheckCRC());
  EXPECT_TRUE(pw.Clone(pw.GetData())->CheckCRC());
  uint8_t raw_pq[16] = {};
  raw_pq[10] = raw_pq[11] = 0xFF;
  EXPECT_FALSE(pq.Clone(raw_pq)->CheckCRC());
  // The same wrong bytes pass once the check is off, so CheckCRC then says nothing about the data.
  auto unchecked = pq.Clone(raw_pq);
  unchecked->DisableCRCCheck();
  EXPECT_TRUE(unchecked->CheckCRC());
}

TEST(SubChannel, ContentChecksFollowTheKind) {
  CSubChannelPQ proto;
  auto position = proto.Create(sub_kind_position);
  EXPECT_FALSE(position->IsValid());  // track 0
  position->SetTrackNumber(1);
  EXPECT_TRUE(position->IsValid());
  // Seconds run from 0 to 59, so 60 is refused though it is proper BCD.
  position->SetSec(60);
  EXPECT_FALSE(position->IsValid());
  uint8_t raw[16] = {0x41, 0x01, 0x01, 0x0A};  // minutes not BCD
  EXPECT_FALSE(proto.Clone(raw)->IsValid());
  auto isrc = proto.Create(sub_kind_isrc);
  isrc->SetISRC("AB1CD0123456");
  EXPECT_TRUE(isrc->IsContentValid());
  // The first character sits in the top six bits of Q1, hence the shift by 2. Digits use 0 to 9
  // and letters 17 to 42, which leaves 10 unused.
  const uint8_t code10[16] = {0x03, 10 << 2};  // a 6-bit code no character has
  EXPECT_FALSE(proto.Clone(code10)->IsContentValid());
  // Mode 4 is none of the kinds known here, so the entry reads as other and its content never
  // counts as valid.
  uint8_t other[16] = {0x44};
  EXPECT_EQ(proto.Clone(other)->GetMode(), sub_kind_other);
  EXPECT_FALSE(proto.Clone(other)->IsContentValid());
}

TEST(SubChannel, MergeRwMatchesPythonAndRoundTrips) {
  uint8_t packed[72];
  // 37 is odd, so all 72 bytes differ and a swapped or repeated byte would show.
  for (size_t i = 0; i < 72; ++i) packed[i] = uint8_t(i * 37 + 11);
  const auto lines = python_lines(R"PY(
import sys
data = bytes.fromhex(sys.argv[1])
bits = ''.join(format(b, '08b') for b in data)
print(bytes(int(bits[6 * i:6 * i + 6], 2) for i in range(96)).hex())
)PY",
                                  {hex(packed, 72)});
  ASSERT_EQ(lines.size(), 1u) << lines.front();
  CSubChannelPW e;
  e.SetControl(4);
  e.SetP(true);
  e.MergeRW(packed);
  uint8_t symbols[96];
  // 72 bytes are 576 bits, six for each of the 96 symbols, and they belong in the low six bits.
  // The first two bytes, 0Bh and 30h, begin with symbols 2 and 33h.
  for (size_t i = 0; i < 96; ++i) symbols[i] = e.GetData()[i] & 0x3F;
  EXPECT_EQ(hex(symbols, 96), lines[0]);
  uint8_t back[72];
  e.ExtractRW(back);
  EXPECT_EQ(hex(back, 72), hex(packed, 72));
  EXPECT_EQ(e.GetControl(), 4);  // P and Q stay as they were

  CSubChannelPW ones;
  uint8_t all[72];
  std::memset(all, 0xFF, sizeof all);
  ones.MergeRW(all);
  // With every R-W bit set, 3Fh shows that nothing spills into the P and Q bits above.
  for (size_t i = 0; i < 96; ++i) ASSERT_EQ(ones.GetData()[i], 0x3F) << i;
}

}  // namespace
}  // namespace qr::disc::testing
