// The disc records' accessors, with hostile answers: a TOC whose header claims more tracks
// than it holds, and a record that is not valid.
#include <gtest/gtest.h>

#include <cstring>

#include "disc/disc_records.h"
#include "platform/scsi/byte_fields.h"

namespace qr::disc {
namespace {

void put_descriptor(TocRecord& toc, int index, uint8_t number, uint8_t control, uint32_t lba) {
  uint8_t* d = toc.bytes + 4 + 8 * index;
  d[1] = control;
  d[2] = number;
  scsi::put_be(&d[4], 4, lba);
}

TEST(TocRecord, AccessorsOfAWellFormedToc) {
  TocRecord toc;
  put_descriptor(toc, 0, 1, 0x10, 0);       // audio
  put_descriptor(toc, 1, 2, 0x14, 1000);    // data
  put_descriptor(toc, 2, 0xAA, 0x14, 5000); // lead-out
  scsi::put_be(toc.bytes, 2, 2 + 3 * 8);
  toc.bytes[2] = 1;
  toc.bytes[3] = 2;
  toc.received = 4 + 3 * 8;
  EXPECT_EQ(toc.GetLastTrack(), 2);
  EXPECT_EQ(toc.GetTrackStart(2), 1000u);
  EXPECT_EQ(toc.GetTrackLength(1), 1000u);
  EXPECT_EQ(toc.GetTrackLength(2), 4000u);
  EXPECT_TRUE(toc.IsAudioTrack(1));
  EXPECT_FALSE(toc.IsAudioTrack(2));
}

TEST(TocRecord, HostileHeadersAreBoundedByTheDescriptorsReturned) {
  struct Case {
    uint16_t data_length;
    uint8_t last_track;
    size_t received;
    int expected_last;
  } cases[] = {
      {2 + 3 * 8, 99, 4 + 3 * 8, 2},    // header claims 99 tracks, two came
      {0xFFFF, 255, toc_size, 99},       // everything claimed: the record's size bounds it
      {2 + 3 * 8, 2, 4 + 8, 0},          // the device sent one descriptor only
      {0, 5, 4 + 3 * 8, 0},              // data length too short for any descriptor
      {2 + 3 * 8, 2, 0, 0},              // nothing received
  };
  for (const Case& c : cases) {
    TocRecord toc;
    for (int i = 0; i < 100; ++i) put_descriptor(toc, i, uint8_t(i + 1), 0x14, uint32_t(i) * 10);
    scsi::put_be(toc.bytes, 2, c.data_length);
    toc.bytes[3] = c.last_track;
    toc.received = c.received;
    EXPECT_EQ(toc.GetLastTrack(), c.expected_last) << c.data_length << " " << c.received;
    EXPECT_EQ(toc.GetTrackStart(c.expected_last + 2), 0u);
    EXPECT_EQ(toc.GetTrackLength(c.last_track), c.last_track <= c.expected_last ? 10u : 0u);
    EXPECT_FALSE(toc.IsAudioTrack(200));
  }
}

TEST(DiscInfoRecord, AnswersWhileNotValid) {
  DiscInfoRecord info;
  info.bytes[2] = 0x1E;
  EXPECT_EQ(info.media, media_unknown);
  EXPECT_EQ(info.GetDiscStatus(), 3);
  EXPECT_EQ(info.GetLastSessionStatus(), 0);
  EXPECT_FALSE(info.IsErasable());
  EXPECT_EQ(info.GetDiscType(), 255);
  EXPECT_EQ(info.GetNumberOfSessions(), 0);
  uint8_t m = 1, s = 1, f = 1;
  info.GetLeadInStart(m, s, f);
  EXPECT_EQ(m + s + f, 0);
  info.valid = true;
  info.bytes[4] = 2;
  info.bytes[9] = 1;
  EXPECT_EQ(info.GetNumberOfSessions(), 0x102);
  EXPECT_EQ(info.GetDiscStatus(), 2);
  EXPECT_EQ(info.GetLastSessionStatus(), 3);
  EXPECT_TRUE(info.IsErasable());
}

TEST(TrackInfoRecord, AddressOnlyWhileTheDriveMarksItValid) {
  TrackInfoRecord track;
  const uint8_t nwa[4] = {0, 0, 0x12, 0x34}, free_blocks[4] = {0, 1, 0, 0};
  std::memcpy(&track.bytes[12], nwa, 4);
  std::memcpy(&track.bytes[16], free_blocks, 4);
  track.bytes[7] = 0x01;
  EXPECT_EQ(track.GetNextWritableAddress(), 0u);  // a record that was not read
  EXPECT_EQ(track.GetFreeBlocks(), 0u);
  track.valid = true;
  EXPECT_EQ(track.GetNextWritableAddress(), 0x1234u);
  EXPECT_EQ(track.GetFreeBlocks(), 0x10000u);
  track.bytes[7] = 0x02;  // the drive says the address field is not valid
  EXPECT_EQ(track.GetNextWritableAddress(), 0u);
}

}  // namespace
}  // namespace qr::disc
