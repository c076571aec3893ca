// Disc-at-once writes on the emulated writer: the cue sheet it received (session-at-once), the
// sub-channel of every raw block from the lead-in to the lead-out, and the image reading back
// with isoinfo either way.
#include <fstream>
#include <iterator>

#include "disc/bcd.h"
#include "disc/image_file_track.h"
#include "disc/tests/python_check.h"
#include "disc/tests/writer_fixture.h"
#include "platform/scsi/key_values.h"

namespace qr::disc::testing {
namespace {

// The Q bytes of every recorded sub-channel entry, spread back and checked by Python.
constexpr char recorded_q[] = R"PY(
import binascii, sys
data = open(sys.argv[1], 'rb').read(); size = int(sys.argv[2]); inverted = sys.argv[3] == '1'
bad = 0
for k in range(len(data) // size):
    e = data[k * size:(k + 1) * size]
    if size == 96:
        q = bytes(sum(((e[8 * n + b] >> 6) & 1) << (7 - b) for b in range(8)) for n in range(12))
    else:
        q = e[:12]
    c = binascii.crc_hqx(q[:10], 0) ^ (0xFFFF if inverted else 0)
    if q[10:] != bytes([c >> 8, c & 255]):
        bad += 1
    print(q.hex())
print('bad', bad)
)PY";

// Holds a one-track list over a real ISO image. A test picks a drive, calls write(), and then
// compares the files the emulated drive left in its folder with the image and the payload.
class DiscAtOnce : public WriterTest {
 protected:
  // An ISO 9660 image made by genisoimage, with one file of known bytes.
  void SetUp() override {
    WriterTest::SetUp();
    const std::string src = root_.make("src");
    payload_.resize(300000);
    // The letters repeat every 23 bytes and 2048 is 89 * 23 + 1, so each sector starts one letter
    // later than the one before; a dropped or doubled sector therefore breaks the comparison.
    for (size_t i = 0; i < payload_.size(); ++i) payload_[i] = char('a' + i % 23);
    // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
    // before genisoimage reads it.
    std::ofstream(src + "/set.qbk", std::ios::binary) << payload_;
    iso_ = root_.make("iso") + "/image.iso";
    const command_result made =
        run("genisoimage -quiet -J -V QUORLITH -o " + shell_quoted(iso_) + " " + shell_quoted(src));
    ASSERT_EQ(made.status, 0) << made.output;
    ASSERT_TRUE(track_.SetImageFile(iso_, 2048));
    blocks_ = track_.GetLength().Frames();
    list_.InsertTrack(&track_, 0);
  }

  // Returns the code of the closing notice, or -1 if the write never started. The join comes
  // before returning so that the writer's thread is done when a test reads its error details or
  // the recorded files.
  int32_t write(CCDWriter& w) {
    if (!w.StartWrite(write_disc_at_once, &list_, &sink_)) return -1;
    const int32_t end = sink_.WaitForEnd();
    w.Join();
    return end;
  }

  void expect_reads_back() {
    const std::string img = shell_quoted(folder_ + "/medium.img");
    const command_result info = run("isoinfo -d -i " + img);
    EXPECT_NE(info.output.find("Volume id: QUORLITH"), std::string::npos) << info.output;
    const command_result file = run("isoinfo -J -i " + img + " -x /set.qbk");
    // Comparing to a bool keeps a mismatch from printing 300000 bytes twice; the first 200 are
    // shown instead.
    EXPECT_EQ(file.output == payload_, true) << file.output.substr(0, 200);
  }

  scsi::key_values state() const {
    scsi::key_values kv;
    kv.load(folder_ + "/state.txt");
    return kv;
  }

  // `frames` counts from absolute 00:00:00, so callers add the 150 frames of the pause themselves:
  // a track at disc address 0 is passed as 150.
  static cue_entry position(uint8_t track, uint8_t index, uint8_t form, uint32_t frames) {
    const CMsf t(frames);
    return {0x41,
            track,
            index,
            form,
            0,
            uint8_t(t.Minutes()),
            uint8_t(t.Seconds()),
            uint8_t(t.FrameOfSecond())};
  }

  std::string payload_;
  std::string iso_;
  CImageFileTrack track_;
  CTrackList list_;
  uint32_t blocks_ = 0;
  RecordingSink sink_;
};

TEST_F(DiscAtOnce, SessionAtOnceSendsTheCueSheet) {
  auto w = writer("cdr");
  ASSERT_TRUE(list_.SetMCN("0123456789012"));
  ASSERT_TRUE(track_.SetISRC("AB1CD0123456"));
  ASSERT_EQ(write(*w), notice_complete) << w->GetErrorDetails().message;
  EXPECT_FALSE(std::ifstream(folder_ + "/subchannel.bin").good());  // no raw block came
  EXPECT_EQ(sink_.Count(notice_lead_in), 1u);
  EXPECT_EQ(sink_.Count(notice_lead_out), 0u);  // the drive writes it from the cue sheet
  EXPECT_EQ(sink_.Count(notice_closing_disc), 1u);

  // The catalogue pair precedes the lead-in entry, and the ISRC pair precedes the first position
  // of track 1. The lead-out lies one image length after index 1.
  const std::vector<cue_entry> want = {{0x42, '0', '1', '2', '3', '4', '5', '6'},
                                       {0x42, '7', '8', '9', '0', '1', '2', 0},
                                       position(0, 0, 0x14, 0),
                                       {0x43, 1, 'A', 'B', '1', 'C', 'D', '0'},
                                       {0x43, 1, '1', '2', '3', '4', '5', '6'},
                                       position(1, 0, 0x10, 0),
                                       position(1, 1, 0x10, 150),
                                       position(0xAA, 1, 0x14, blocks_ + 150)};
  std::ifstream in(folder_ + "/cue_sheet.bin", std::ios::binary);
  // Stream buffer iterators take the bytes unformatted, so values that look like white space are
  // kept.
  const std::string got((std::istreambuf_iterator<char>(in)), {});
  std::string expected;
  for (const cue_entry& e : want) expected.append(e.begin(), e.end());
  EXPECT_EQ(hex(reinterpret_cast<const uint8_t*>(got.data()), got.size()),
            hex(reinterpret_cast<const uint8_t*>(expected.data()), expected.size()));
  expect_reads_back();
  scsi::key_values medium;
  medium.load(folder_ + "/medium.txt");
  EXPECT_TRUE(medium.flag("finalized"));
}

// Runs the same image through both raw forms, the 96-byte and the 16-byte sub-channel, and checks
// the Q bytes of the whole disc in the order written.
TEST_F(DiscAtOnce, RawWriteCarriesLeadInTocAndSubChannel) {
  // P-W blocks of 2448 bytes: 27 of them would exceed the 64 KiB transfer the transport
  // allows, so the write only succeeds in smaller chunks.
  const struct {
    const char* name;
    std::vector<std::string> profile;
    size_t sub_size;
  } cases[] = {{"p-w", {"writes=cdr,cdrw", "raw=1", "rw_subcode=1"}, 96},
               {"p-q", {"writes=cdr,cdrw", "raw=1", "sao=0"}, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The sink is shared by the cases; without this the counts below would include the notices of
    // the previous one.
    sink_.notices.clear();
    auto prepared = drive(c.profile);
    insert(folder_, "cdr", {"lead_in=99:40:00"});  // a lead-in of 1500 blocks
    CCDWriterMMC w(*prepared);
    // Raw writing is forced for the first drive. The second has session-at-once switched off, so
    // the writer has to arrive at raw by itself.
    w.SetForceRaw(c.sub_size == 96);
    ASSERT_EQ(write(w), notice_complete) << w.GetErrorDetails().message;
    EXPECT_EQ(sink_.Count(notice_lead_out), 1u);
    const scsi::key_values s = state();
    // 99:40:00 is 448500 frames, which gives -1650: 1500 lead-in blocks followed by the pause that
    // starts at -150.
    EXPECT_EQ(s.number("raw_first"), 448500 - 450150);
    EXPECT_EQ(s.number("raw_sub_size"), int64_t(c.sub_size));

    // The script prints one line of 24 hex digits per block and then the count of bad checksums.
    // The last argument tells it that the 96-byte form stores its CRC inverted and the 16-byte
    // form does not.
    const auto q = python_lines(
        recorded_q,
        {folder_ + "/subchannel.bin", std::to_string(c.sub_size), c.sub_size == 96 ? "1" : "0"});
    const size_t lead_in = 1500, pause = 150;
    // The lead-out is as long as the lead-in here, and the final 1 is the script's "bad" line.
    ASSERT_EQ(q.size(), lead_in + pause + blocks_ + lead_in + 1) << q.front();
    EXPECT_EQ(q.back(), "bad 0");
    // Lead-in: the TOC of track 1, A0, A1, A2, each entry three times, its time counting up.
    const CMsf lead_out(blocks_ + 150);
    // A2 points to the start of the lead-out in absolute BCD time, so it depends on the size of
    // the image and is worked out here.
    char a2[32];
    std::snprintf(a2, sizeof a2, "%02x%02x%02x", to_bcd(lead_out.Minutes()),
                  to_bcd(lead_out.Seconds()), to_bcd(lead_out.FrameOfSecond()));
    const std::string toc[4] = {"410001", "4100a0", "4100a1", "4100a2"};
    const std::string pointer[4] = {"000200", "010000", "010000", a2};
    for (size_t k = 0; k < lead_in; ++k) {
      const CMsf t{uint32_t(k)};
      char time[8];
      std::snprintf(time, sizeof time, "%02x%02x%02x", to_bcd(t.Minutes()), to_bcd(t.Seconds()),
                    to_bcd(t.FrameOfSecond()));
      // Twenty digits are the ten bytes before the CRC: control and ADR, track 0, point, running
      // time, a zero and the pointer. Block 13, for example, has 13 / 3 = 4 and 4 % 4 = 0, so it
      // carries track 1 again, at time 00:00:13.
      ASSERT_EQ(q[k].substr(0, 20), toc[(k / 3) % 4] + time + "00" + pointer[(k / 3) % 4]) << k;
    }
    EXPECT_EQ(q[lead_in].substr(0, 12), "410100000200");  // the pause counts down from 2 s
    EXPECT_EQ(q[lead_in + pause - 1].substr(0, 12), "410100000001");
    // Index 1 restarts the track time at zero, while the absolute time has reached 00:02:00.
    EXPECT_EQ(q[lead_in + pause].substr(0, 20), "41010100000000000200");
    EXPECT_EQ(q[lead_in + pause + blocks_].substr(0, 6), "41aa01");
    expect_reads_back();
  }
}

TEST_F(DiscAtOnce, CancelDuringTheLeadInEndsAsCancelled) {
  auto w = writer("cdr");
  w->SetForceRaw(true);
  sink_.on_notice = [&](const WriterNotice& n) {
    // The cancel arrives from inside the notice callback, while the write is still in its lead-in.
    // It has to end as a cancellation, with no error notice, no error number and no lead-out.
    if (n.code == notice_lead_in) w->Cancel();
  };
  ASSERT_EQ(write(*w), notice_cancelled);
  EXPECT_EQ(sink_.Count(notice_error), 0u);
  EXPECT_EQ(sink_.Count(notice_lead_out), 0u);
  EXPECT_EQ(w->GetErrorDetails().number, write_error_none);
}

TEST_F(DiscAtOnce, DriveWithoutSessionOrRawWritingIsRefused) {
  auto prepared = drive({"writes=cdr,cdrw", "sao=0"});
  insert(folder_, "cdr");
  CCDWriterMMC w(*prepared);
  // The refusal comes as an error notice after the write has started, not as a failed StartWrite,
  // which would give -1 here.
  ASSERT_EQ(write(w), notice_error);
  EXPECT_EQ(w.GetErrorDetails().number, write_error_drive);
  EXPECT_EQ(w.GetErrorDetails().message, "Error selecting DAO writing mode.");
}

TEST_F(DiscAtOnce, DvdMediaStartAtTheirNextWritableAddress) {
  // The image goes to each kind in turn through the same track and list, so a finished write must
  // leave both fit for another.
  for (const char* kind : {"dvdr", "dvdrw", "dvdpr", "dvdprw", "dvdram"}) {
    SCOPED_TRACE(kind);
    sink_.notices.clear();
    auto w = writer(kind);
    ASSERT_EQ(write(*w), notice_complete) << w->GetErrorDetails().message;
    expect_reads_back();
  }
}

}  // namespace
}  // namespace qr::disc::testing
