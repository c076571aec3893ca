// The cue sheet's check, the lead-in table of contents, and the sub-channel entry of every
// block: the pause counting down, MCN and ISRC cadence with their deferral, and the P flag.
#include "disc/cue_sheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "disc/bcd.h"
#include "disc/image_file_track.h"
#include "disc/track_list.h"

namespace qr::disc::testing {
namespace {

// A position entry at a disc address (the cue sheet gives times from 00:02:00 on).
cue_entry at(uint8_t track, uint8_t index, int32_t address, uint8_t control = 4) {
  // The shift turns address -150 into 00:00:00 and address 0 into 00:02:00. The fields are plain
  // binary rather than BCD: address 1000 becomes 1150 frames, so the bytes are 0, 15 and 25.
  const CMsf time(uint32_t(address + CMsf::pregap_frames));
  // The high half of the first byte is the control nibble and the low half the ADR. ADR 1 marks a
  // position, against 2 in mcn() and 3 in isrc().
  return {uint8_t(control << 4 | 1),
          track,
          index,
          0x10,
          0,
          uint8_t(time.Minutes()),
          uint8_t(time.Seconds()),
          uint8_t(time.FrameOfSecond())};
}
// The 13 digits need two entries: seven in the first, six in the second, whose last byte stays 0.
// A sheet that holds one half without the other is refused.
cue_entry mcn(bool first) {
  return first ? cue_entry{0x42, '0', '1', '2', '3', '4', '5', '6'}
               : cue_entry{0x42, '7', '8', '9', '0', '1', '2', 0};
}
// The track number takes the second byte, which leaves six characters per entry, so the
// 12-character code fills the pair exactly.
cue_entry isrc(uint8_t track, bool first) {
  return first ? cue_entry{0x43, track, 'A', 'B', '1', 'C', 'D', '0'}
               : cue_entry{0x43, track, '1', '2', '3', '4', '5', '6'};
}

// The lead-in starts 30 blocks before the first pause.
const CMsf short_lead_in(uint32_t(lead_in_frame_offset - CMsf::pregap_frames - 30));

struct CheckCase {
  const char* name;
  std::vector<cue_entry> sheet;
  const char* message;  // empty: accepted
};

// Each refusal is matched by its full text, so the wording and the reported position are both
// fixed here. Positions count from 0, and a fault shows where the check notices it: a track that
// lacks index 1 is reported at the entry that opens the next track.
TEST(CueSheet, CheckAcceptsAndRefuses) {
  const cue_entry lead_in = at(0, 0, -150);
  const cue_entry lead_out = at(cue_lead_out, 1, 1000);
  cue_entry late = at(1, 1, 0);
  // Byte 6 holds the seconds, and 60 is the first value past the valid range of 0 to 59.
  late[6] = 60;
  cue_entry adr4 = at(1, 1, 0);
  // Control stays 4 and only the ADR half changes, to a value that is neither position, MCN nor
  // ISRC.
  adr4[0] = 0x44;
  const CheckCase cases[] = {
      {"plain", {lead_in, at(1, 0, -150), at(1, 1, 0), lead_out}, ""},
      {"catalogue first", {mcn(true), mcn(false), lead_in, at(1, 1, 0), lead_out}, ""},
      {"no lead-out",
       {lead_in, at(1, 0, -150), at(1, 1, 0)},
       "Cue sheet contains no lead-out entry.\n"},
      {"catalogue later",
       {lead_in, mcn(true), mcn(false), at(1, 1, 0), lead_out},
       "Catalog number must be first cue sheet entry.\n"},
      {"one catalogue entry",
       {mcn(true), lead_in, at(1, 1, 0), lead_out},
       "Missing second catalog number entry.\n"},
      {"entry after lead-out",
       {lead_in, at(1, 1, 0), lead_out, at(2, 1, 1200)},
       "Illegal track number at cue sheet entry: 2\n"},
      {"seconds 60", {lead_in, late, lead_out}, "Illegal time field value at cue sheet entry: 1\n"},
      {"adr 4", {lead_in, adr4, lead_out}, "Illegal adr field at cue sheet entry: 1.\n"},
      {"one isrc entry",
       {lead_in, isrc(1, true), at(1, 1, 0), lead_out},
       "Missing second ISRC code entry.\n"},
      {"track 100",
       {lead_in, at(100, 1, 0), lead_out},
       "Illegal track number at cue sheet entry: 1\n"},
      {"no lead-in", {at(1, 1, 0), lead_out}, "Cue sheet contains no lead-in entry.\n"},
      {"lead-in late",
       {at(1, 1, 0), lead_in, lead_out},
       "Illegal track number at cue sheet entry: 1\n"},
      {"no track", {lead_in, lead_out}, "Cue sheet contains no data track.\n"},
      // The table of contents is sized from the first and last track: the tracks must follow
      // one by one, each with one index 1.
      {"decreasing tracks",
       {lead_in, at(2, 1, 0), at(1, 1, 500), lead_out},
       "Illegal track number at cue sheet entry: 2\n"},
      {"skipped track",
       {lead_in, at(1, 1, 0), at(3, 1, 500), lead_out},
       "Illegal track number at cue sheet entry: 2\n"},
      {"repeated index 1",
       {lead_in, at(1, 1, 0), at(1, 1, 500), lead_out},
       "Illegal index at cue sheet entry: 2\n"},
      {"track without index 1",
       {lead_in, at(1, 0, -150), at(2, 1, 500), lead_out},
       "Illegal track number at cue sheet entry: 2\n"},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new sheet per case keeps one case's message from showing up in the next.
    CCueSheet sheet;
    std::string traced;
    sheet.SetTrace([&](const std::string& text) { traced += text; });
    const bool ok =
        sheet.InitDAO(CSubChannelPQ(), 0, c.sheet.data(), c.sheet.size(), short_lead_in);
    // The return value, the stored message and the traced text have to agree: an accepted sheet
    // leaves both texts empty, and a refused one gives the same sentence in both.
    EXPECT_EQ(ok, *c.message == 0);
    EXPECT_EQ(sheet.LastMessage(), c.message);
    EXPECT_EQ(traced, c.message);
  }
  CCueSheet sheet;
  const std::vector<cue_entry> plain = cases[0].sheet;
  // The entries are the ones accepted above, so the disc type 0x30 is the sole reason left for
  // refusing.
  EXPECT_FALSE(sheet.InitDAO(CSubChannelPQ(), 0x30, plain.data(), plain.size(), short_lead_in));
  EXPECT_EQ(sheet.LastMessage(), "Illegal disc type.\n");
  // No entries at all, with a null pointer, is accepted, and the refusal just before does not stop
  // the same object from being initialised again.
  EXPECT_TRUE(sheet.InitDAO(CSubChannelPQ(), 0x20, nullptr, 0, short_lead_in));
}

// The entries have different control values so that the table shows where each pointer takes its
// own: A0 from the first track (4), A1 from the last track (2), A2 from the lead-out (6).
TEST(CueSheet, LeadInRepeatsEachTocEntryThreeTimes) {
  const std::vector<cue_entry> cue = {at(0, 0, -150, 4), at(1, 0, -150),
                                      at(1, 1, 0),       at(2, 1, 1000, 0),
                                      at(3, 1, 2000, 2), at(cue_lead_out, 1, 3000, 6)};
  CCueSheet sheet;
  ASSERT_TRUE(sheet.InitDAO(CSubChannelPW(), 0x20, cue.data(), cue.size(), short_lead_in));
  // Three tracks plus the pointers A0, A1 and A2. The index 0 of track 1 and the lead-in entry add
  // nothing to the table.
  ASSERT_EQ(sheet.Toc().size(), 6u);
  // point, control, PMIN, PSEC, PFRAME in the order the lead-in carries them
  const int want[6][5] = {{0x01, 4, 0, 2, 0},  {0x02, 0, 0, 15, 25}, {0x03, 2, 0, 28, 50},
                          {0xA0, 4, 1, 20, 0}, {0xA1, 2, 3, 0, 0},   {0xA2, 6, 0, 42, 0}};
  // The 30 blocks before the pause at -150. At three blocks an entry that is ten entries: all six,
  // then the first four again, so the wrap-around is covered too.
  int32_t address = -180;
  for (int block = 0; block < 30; ++block, ++address) {
    const CSubChannel& e = sheet.NextSubChannel(address);
    const int* w = want[(block / 3) % 6];
    SCOPED_TRACE(block);
    EXPECT_EQ(e.GetQ(0), w[1] << 4 | 1);
    EXPECT_EQ(e.GetQ(1), 0);
    // Track numbers are stored as BCD, while A0 to A2 are stored as they stand; converting them
    // would spoil the pointer.
    EXPECT_EQ(e.GetQ(2), w[0] < 100 ? to_bcd(w[0]) : w[0]);
    EXPECT_EQ(e.GetAMin(), w[2]);  // PMIN, PSEC, PFRAME share the absolute time's bytes
    EXPECT_EQ(e.GetASec(), w[3]);
    EXPECT_EQ(e.GetAFrame(), w[4]);
    // The running time starts at 0 with the first lead-in block and counts up, unlike the pause,
    // which counts down.
    EXPECT_EQ(e.GetMin() * 4500 + e.GetSec() * 75 + e.GetFrame(), block);
    EXPECT_TRUE(e.CheckCRC());
  }
}

// Runs the sheet from its lead-in to `end` and keeps each block's Q bytes.
std::map<int32_t, std::array<uint8_t, 12>> run_sheet(CCueSheet& sheet, int32_t from, int32_t end,
                                                     std::map<int32_t, bool>* p = nullptr) {
  // Keyed by disc address, so that the tests can ask for a block by its negative or positive
  // address; at() throws for a block outside the run.
  std::map<int32_t, std::array<uint8_t, 12>> q;
  for (int32_t address = from; address < end; ++address) {
    const CSubChannel& e = sheet.NextSubChannel(address);
    for (size_t i = 0; i < 12; ++i) q[address][i] = e.GetQ(i);
    // This reads the last byte of the 16-byte entry, where 0x80 means P is set. Pass `p` only for
    // a sheet initialised with CSubChannelPQ, since byte 15 means something else in the 96-byte
    // form.
    if (p) (*p)[address] = e.GetData()[15] == 0x80;
  }
  return q;
}

// The run goes 300 blocks past the start of the lead-out at 700, far enough to see P begin to
// alternate there.
TEST(CueSheet, PauseCountsDownAndPFlagFollowsTheTracks) {
  const std::vector<cue_entry> cue = {at(0, 0, -150), at(1, 0, -150), at(1, 1, 0), at(2, 1, 400),
                                      at(cue_lead_out, 1, 700)};
  CCueSheet sheet;
  ASSERT_TRUE(sheet.InitDAO(CSubChannelPQ(), 0, cue.data(), cue.size(), short_lead_in));
  std::map<int32_t, bool> p;
  const auto q = run_sheet(sheet, -180, 1000, &p);
  // Bytes 3 to 5 are the time within the track and bytes 7 to 9 the time on the disc, both in BCD,
  // so they are decoded before being turned into frames.
  const auto rel = [&](int32_t a) {
    return from_bcd(q.at(a)[3]) * 4500 + from_bcd(q.at(a)[4]) * 75 + from_bcd(q.at(a)[5]);
  };
  const auto abs = [&](int32_t a) {
    return from_bcd(q.at(a)[7]) * 4500 + from_bcd(q.at(a)[8]) * 75 + from_bcd(q.at(a)[9]);
  };
  EXPECT_EQ(q.at(-150)[1], 0x01);
  EXPECT_EQ(q.at(-150)[2], 0x00);
  // The countdown ends at 1 on block -1, and index 1 then starts at 0; a pause that reached 0
  // itself would show that value twice.
  EXPECT_EQ(rel(-150), 150);
  EXPECT_EQ(rel(-149), 149);
  EXPECT_EQ(rel(-1), 1);
  EXPECT_EQ(q.at(0)[2], 0x01);
  EXPECT_EQ(rel(0), 0);
  EXPECT_EQ(rel(399), 399);
  EXPECT_EQ(abs(0), 150);
  // Absolute time starts at the pause, not at the music, hence 0 here and 150 at address 0.
  EXPECT_EQ(abs(-150), 0);
  EXPECT_EQ(q.at(400)[1], 0x02);
  EXPECT_EQ(rel(400), 0);
  EXPECT_EQ(q.at(700)[1], 0xAA);
  EXPECT_EQ(rel(750), 50);

  EXPECT_FALSE(p.at(-151));  // lead-in
  EXPECT_TRUE(p.at(-150));   // the pause before track 1
  EXPECT_TRUE(p.at(0));
  EXPECT_FALSE(p.at(1));
  EXPECT_FALSE(p.at(249));
  // Track 2 has no index 0 in this sheet, yet P rises 150 blocks before its start: 400 - 150 =
  // 250. It stays up through the first block of the track and falls on the second.
  EXPECT_TRUE(p.at(250));  // the two seconds before track 2
  EXPECT_TRUE(p.at(400));
  EXPECT_FALSE(p.at(401));
  EXPECT_TRUE(p.at(550));  // before the lead-out
  for (int32_t a = 700; a < 850; ++a) ASSERT_TRUE(p.at(a)) << a;
  // After its first 150 blocks the lead-out alternates P in runs of 19 blocks: set for 850 to 868,
  // clear for 869 to 887, set again from 888.
  for (int32_t a = 850; a < 869; ++a) ASSERT_TRUE(p.at(a)) << a;
  for (int32_t a = 869; a < 888; ++a) ASSERT_FALSE(p.at(a)) << a;
  EXPECT_TRUE(p.at(888));
}

TEST(CueSheet, McnAndIsrcFallOnTheirBlocksAndYieldToBoundaries) {
  const std::vector<cue_entry> cue = {mcn(true),      mcn(false),    at(0, 0, -150),
                                      at(1, 0, -150), at(1, 1, 0),   isrc(2, true),
                                      isrc(2, false), at(2, 1, 180), at(cue_lead_out, 1, 500)};
  CCueSheet sheet;
  ASSERT_TRUE(sheet.InitDAO(CSubChannelPQ(), 0, cue.data(), cue.size(), short_lead_in));
  const auto q = run_sheet(sheet, -180, 700);
  std::set<int32_t> mcn_blocks, isrc_blocks;
  for (const auto& [address, bytes] : q) {
    // The low half of the first Q byte tells what the entry carries, so the two sets record where
    // position data gave way to a code.
    if ((bytes[0] & 0x0F) == 2) mcn_blocks.insert(address);
    if ((bytes[0] & 0x0F) == 3) isrc_blocks.insert(address);
  }
  // Address 0 and 180 start index 1 of a track: their MCN moves one block later.
  EXPECT_EQ(mcn_blocks, (std::set<int32_t>{-90, 1, 90, 181, 270, 360, 450, 540, 630}));
  // Only track 2 has an ISRC; it ends at the lead-out.
  EXPECT_EQ(isrc_blocks, (std::set<int32_t>{230, 320, 410}));
  EXPECT_EQ(q.at(1)[9], 0x01);    // AFRAME of absolute 00:02:01
  EXPECT_EQ(q.at(230)[9], 0x05);  // 380 frames: 00:05:05
  // Rebuilds an entry from the 12 kept Q bytes, with the rest zero, so that the library's own
  // accessors unpack the packed codes.
  const auto entry = [&](int32_t address) {
    uint8_t raw[CSubChannelPQ::size] = {};
    std::memcpy(raw, q.at(address).data(), 12);
    return CSubChannelPQ().Clone(raw);
  };
  EXPECT_EQ(entry(230)->GetISRC(), "AB1CD0123456");
  EXPECT_EQ(entry(90)->GetMCN(), "0123456789012");
}

TEST(CueSheet, RawBlocksCarryMainDataThenTheirEntry) {
  const std::vector<cue_entry> cue = {at(0, 0, -150), at(1, 1, 0), at(cue_lead_out, 1, 100)};
  CCueSheet sheet;
  ASSERT_TRUE(sheet.InitDAO(CSubChannelPW(), 0, cue.data(), cue.size(), short_lead_in));
  std::vector<uint8_t> main(2 * 2352);
  // The first block is filled with 1 and the second with 2, so a byte in the output tells which
  // block it came from.
  for (size_t i = 0; i < main.size(); ++i) main[i] = uint8_t(i / 2352 + 1);
  std::vector<uint8_t> out(2 * (2352 + 96));
  int32_t address = -180;
  // The address is taken by reference and moves on by the number of blocks built, ready for the
  // next call.
  sheet.BuildRawBlocks(address, main.data(), 2, out.data());
  EXPECT_EQ(address, -178);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[2351], 1);
  // One output block is 2352 main bytes plus 96 sub-channel bytes, so the second block's main data
  // starts at 2448.
  EXPECT_EQ(out[2448], 2);
  CSubChannelPW probe;
  EXPECT_TRUE(probe.Clone(&out[2352])->CheckCRC());
  EXPECT_EQ(probe.Clone(&out[2352])->GetQ(2), 0x01);  // the first TOC entry: track 1
}

TEST(CueSheet, BuiltFromATrackListWithCatalogueAndIsrc) {
  CImageFileTrack one, two;
  one.SetLength(300);
  two.SetLength(200);
  ASSERT_TRUE(two.SetISRC("AB1CD0123456"));
  CTrackList list;
  list.InsertTrack(&one, 0);
  list.InsertTrack(&two, 0);
  ASSERT_TRUE(list.SetMCN("0123456789012"));
  std::vector<cue_entry> built;
  ASSERT_TRUE(build_cue_sheet(list, built));
  // Track 1 gets a pause at 0 and its index 1 at 150 frames. Track 2 follows at 150 + 300 = 450
  // frames, 00:06:00, with no pause, and the lead-out at 650 frames, 00:08:50. The ISRC pair
  // stands directly before its track's position.
  const std::vector<cue_entry> want = {mcn(true),
                                       mcn(false),
                                       {0x41, 0, 0, 0x14, 0, 0, 0, 0},
                                       {0x41, 1, 0, 0x10, 0, 0, 0, 0},
                                       {0x41, 1, 1, 0x10, 0, 0, 2, 0},
                                       isrc(2, true),
                                       isrc(2, false),
                                       {0x41, 2, 1, 0x10, 0, 0, 6, 0},
                                       {0x41, 0xAA, 1, 0x14, 0, 0, 8, 50}};
  EXPECT_EQ(built, want);
  CCueSheet sheet;
  // What the builder produces has to pass the check that guards the writer, so the two are tested
  // against each other.
  EXPECT_TRUE(sheet.InitDAO(CSubChannelPQ(), 0, built.data(), built.size(), short_lead_in));
  CTrackList empty;
  EXPECT_FALSE(build_cue_sheet(empty, built));
}

}  // namespace
}  // namespace qr::disc::testing
