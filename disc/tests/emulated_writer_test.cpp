// The emulated writer driven through the drive command set: each sequential medium through
// blank, incomplete, appendable and complete; the overwritable media through formatting; the
// empty tray, operations in progress, test writing, and a reload from the folder.
#include <cstring>

#include "disc/tests/drive_commands_fixture.h"

namespace qr::disc::testing {
namespace {

// Blocks on each disc that load() inserts; the free counts and the formatted size expected below
// follow from it.
constexpr uint32_t capacity = 10000;

// What expect() compares at one stage of a disc's life. A toc_last_track of 0 also means that
// reading the table of contents must fail.
struct DiscState {
  uint8_t status;
  uint16_t sessions;
  uint32_t next_writable;
  uint32_t free_blocks;
  int toc_last_track;
  uint32_t used;  // READ CAPACITY: the last recorded block
};

// Each test drives the writer through drive_ and the command helpers, which return whether the
// command succeeded; last_code_ holds the code a refused one left.
class WriterStates : public DriveCommands {
 protected:
  // Each call makes a new writer folder and drive object, so nothing carries over from the disc
  // before. The disc goes in after the drive is prepared, because drive() can insert a kind but
  // not its capacity line.
  void load(const std::string& kind) {
    drive_ = drive(dvd_writer);
    insert(folder_, kind, {"capacity=" + std::to_string(capacity)});
  }
  // ReadDiscInfo comes first because the record checked next is the one it fills. If it fails, the
  // ASSERT leaves only this helper; the calling test runs on.
  void expect(const DiscState& want, const char* step) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(drive_->ReadDiscInfo());
    const DiscInfoRecord& info = drive_->GetDiscInfoRecord();
    EXPECT_EQ(info.GetDiscStatus(), want.status);
    EXPECT_EQ(info.GetNumberOfSessions(), want.sessions);
    EXPECT_EQ(drive_->GetNextWritableAddress(), want.next_writable);
    EXPECT_EQ(drive_->GetFreeBlocks(), want.free_blocks);
    EXPECT_EQ(drive_->ReadTableOfContents(), want.toc_last_track > 0);
    EXPECT_EQ(drive_->GetTocRecord().GetLastTrack(), want.toc_last_track);
    EXPECT_EQ(drive_->ReadCapacity(), want.used);
  }
};

// Traces one disc per kind: 16 blocks in the first session (0 to 15), 8 in the second (16 to 23),
// then finalised. Each stage relies on the one before, so the order of writes and closes matters.
TEST_F(WriterStates, SequentialMediaFromBlankToComplete) {
  struct Case {
    const char* kind;
    bool erasable;
    uint8_t finalize;  // the closing function that finalises
    // Passed on to write_mode; it differs by medium family, so one value cannot serve all the
    // cases.
    uint8_t write_type;
  } cases[] = {{"cdr", false, 2, 1}, {"cdrw", true, 2, 1}, {"dvdr", false, 2, 0},
               {"dvdrw", true, 2, 0}, {"dvdpr", false, 6, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    load(c.kind);
    expect({disc_empty, 1, 0, capacity, 0, 0}, "blank");
    EXPECT_EQ(drive_->GetDiscInfoRecord().IsErasable(), c.erasable);
    // The media value follows the erasable bit alone, so a DVD-R reads as media_cd_r and a DVD-RW
    // as media_cd_rw.
    EXPECT_EQ(drive_->GetDiscInfoRecord().media, c.erasable ? media_cd_rw : media_cd_r);

    ASSERT_TRUE(write(0, 16));
    EXPECT_FALSE(write(4, 1));  // not at the next writable address
    EXPECT_EQ(last_code_, drive_lba_out_of_range);
    expect({disc_incomplete, 1, 16, capacity - 16, 1, 15}, "incomplete");
    EXPECT_EQ(drive_->GetTocRecord().GetTrackLength(1), 16u);

    std::vector<uint8_t> block(2048);
    ASSERT_TRUE(drive_->ReadData(3, 1, block.data(), block.size()));
    // 0x5A is what write() puts in the blocks when no fill is given; the second session passes
    // 0x33 instead.
    EXPECT_EQ(block[100], 0x5A);
    EXPECT_FALSE(drive_->ReadData(16, 1, block.data(), block.size()));  // nothing there yet

    ASSERT_TRUE(write_mode(3, false, c.write_type));  // the next session stays possible
    ASSERT_TRUE(close(1, 1));
    ASSERT_TRUE(close(1, 2));  // the empty track after the last closes as nothing
    ASSERT_TRUE(close(2, 0));
    // Closing the session opens an empty second one, which already counts, while the last track in
    // the table of contents is still 1.
    expect({disc_appendable, 2, 16, capacity - 16, 1, 15}, "appendable");

    ASSERT_TRUE(write(16, 8, 0x33));
    // With 0 here instead of the 3 used above, the next close leaves no room for a further
    // session.
    ASSERT_TRUE(write_mode(0, false, c.write_type));
    ASSERT_TRUE(close(1, 2));
    ASSERT_TRUE(close(c.finalize, 0));
    // 16 + 8 blocks make 23 the last one recorded. A finalised disc has nothing left to append to,
    // so the next writable address and the free blocks both drop to 0.
    expect({disc_complete, 2, 0, 0, 2, 23}, "complete");
    EXPECT_FALSE(write(24, 1));

    // A drive object made afresh on the folder sees the same disc.
    auto again = std::make_unique<CCDDrive>();
    // The new object has none of the first one's state, so equal records show that the disc's
    // state is kept in the folder.
    ASSERT_TRUE(again->Initialize(&transport_, 'E', &log_));
    ASSERT_TRUE(again->ReadDiscInfo());
    EXPECT_EQ(std::memcmp(again->GetDiscInfoRecord().bytes, drive_->GetDiscInfoRecord().bytes,
                          disc_info_size),
              0);
    ASSERT_TRUE(again->ReadTableOfContents());
    EXPECT_EQ(again->GetTocRecord().GetTrackStart(2), 16u);
  }
}

// A reserved track takes its whole size whether or not it is filled: track 2 starts at 32 and
// holds 1056 blocks, so track 3 starts at 1088 although only 32 of them were written.
TEST_F(WriterStates, ReservedTrackOnAnAppendableDvdR) {
  load("dvdr");
  ASSERT_TRUE(write(0, 32));
  EXPECT_FALSE(reserve(10));  // not while the invisible track is being written
  ASSERT_TRUE(write_mode(3, false, 0));
  ASSERT_TRUE(close(2, 0));
  ASSERT_TRUE(reserve(1056));
  TrackInfoRecord track;
  ASSERT_TRUE(drive_->ReadTrackInfo(track, 1, 2));
  EXPECT_EQ(track.GetStart(), 32u);
  EXPECT_EQ(track.GetFreeBlocks(), 1056u);
  EXPECT_TRUE(write(32, 32));
  EXPECT_TRUE(close(1, 2));
  EXPECT_TRUE(close(1, 3));
  EXPECT_TRUE(close(2, 0));
  ASSERT_TRUE(drive_->ReadDiscInfo());
  // Two closed sessions and the empty one opened after them.
  EXPECT_EQ(drive_->GetDiscInfoRecord().GetNumberOfSessions(), 3);
  EXPECT_EQ(drive_->GetNextWritableAddress(), 32u + 1056u);
}

TEST_F(WriterStates, BlankingRewritableMedia) {
  for (const char* kind : {"cdrw", "dvdrw"}) {
    SCOPED_TRACE(kind);
    load(kind);
    ASSERT_TRUE(write(0, 4));
    ASSERT_TRUE(close(2, 0));
    ASSERT_TRUE(blank(true));
    // The same values as for a new disc: blanking also removes the closed session.
    expect({disc_empty, 1, 0, capacity, 0, 0}, "blanked");
  }
  load("cdr");
  EXPECT_FALSE(blank(false));
  EXPECT_EQ(last_code_, drive_unknown_error);
}

TEST_F(WriterStates, OverwritableMedia) {
  load("dvdprw");
  ASSERT_TRUE(drive_->ReadDiscInfo());
  EXPECT_EQ(drive_->GetDiscInfoRecord().GetDiscStatus(), disc_empty);
  ASSERT_TRUE(format(0x26, 0xFFFFFFFF));
  ASSERT_TRUE(drive_->ReadDiscInfo());
  EXPECT_EQ(drive_->GetDiscInfoRecord().GetBackgroundFormatStatus(), 2);
  EXPECT_EQ(drive_->GetDiscInfoRecord().GetDiscStatus(), disc_appendable);
  // Block 100 is written before block 0, an order that a sequential medium would refuse.
  EXPECT_TRUE(write(100, 2));
  EXPECT_TRUE(write(0, 32));  // anywhere
  EXPECT_TRUE(close(3, 0));
  ASSERT_TRUE(drive_->ReadDiscInfo());
  EXPECT_EQ(drive_->GetDiscInfoRecord().GetBackgroundFormatStatus(), 1);
  EXPECT_FALSE(format(0x15));  // not a DVD+RW format

  std::vector<uint8_t> capacities(76);
  // The 76 in the command is the allocation length and has to match the buffer's size.
  ASSERT_TRUE(exec({scsi::mmc_read_format_capacities, 0, 0, 0, 0, 0, 0, 0, 76, 0}, &capacities));
  // After a 4-byte header come 16 bytes, two descriptors of 8. The first starts at byte 4 with the
  // block count; the second starts at 12, so its format type is in the upper six bits of byte 16.
  EXPECT_EQ(capacities[3], 16);
  EXPECT_EQ(scsi::get_ube(&capacities[4], 4), capacity);
  EXPECT_EQ(capacities[16] >> 2, 0x26);

  load("dvdrw");
  ASSERT_TRUE(format(0x15));  // quick format: restricted overwrite
  ASSERT_TRUE(drive_->ReadDiscInfo());
  EXPECT_EQ(drive_->GetDiscInfoRecord().GetDiscStatus(), disc_appendable);
  EXPECT_TRUE(write(500, 1));
  EXPECT_TRUE(format(0x13));  // grow

  load("dvdram");
  EXPECT_TRUE(write(7, 1));
  // The whole medium is addressable, so the last block is 9999 although only block 7 was written.
  EXPECT_EQ(drive_->ReadCapacity(), capacity - 1);
}

TEST_F(WriterStates, MediaSpecificQueries) {
  struct Case {
    const char* kind;
    int book;  // -1: READ DVD STRUCTURE fails
    bool atip;
  } cases[] = {{"cdr", -1, true},  {"cdrw", -1, true}, {"cdrom", -1, false}, {"dvdr", 2, false},
               {"dvdrw", 3, false}, {"dvdpr", 10, false}, {"dvdprw", 9, false},
               {"dvdram", 1, false}, {"dvdrom", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    load(c.kind);
    std::vector<uint8_t> structure(2052);
    // 0x08, 0x04 is the allocation length 2052: a 4-byte header and 2048 bytes of data. The book
    // type is the upper half of the first byte after the header.
    const bool got = exec({scsi::mmc_read_dvd_structure, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x04, 0, 0},
                          &structure);
    EXPECT_EQ(got, c.book >= 0);
    if (got) {
      EXPECT_EQ(structure[4] >> 4, c.book);
    }
    EXPECT_EQ(drive_->ReadATIPInfo(), c.atip);
    if (c.atip) {
      const uint8_t* atip = drive_->GetAtipRecord();
      EXPECT_EQ(atip[8], 97);
      EXPECT_EQ(atip[9], 26);
      EXPECT_EQ(atip[10], 66);
      EXPECT_EQ((atip[6] >> 6) & 1, std::string(c.kind) == "cdrw");
    }
  }
}

TEST_F(WriterStates, EmptyTrayAndTray) {
  drive_ = drive(cd_writer);
  EXPECT_FALSE(drive_->IsReady());
  EXPECT_EQ(drive_->GetErrorRecord().code, drive_medium_not_present);
  EXPECT_FALSE(drive_->ReadDiscInfo());
  EXPECT_EQ(drive_->GetDiscInfoRecord().media, media_unknown);
  EXPECT_EQ(drive_->GetDiscInfoRecord().GetDiscStatus(), 3);

  insert(folder_, "cdr");
  // The same drive object sees the new disc without being prepared again.
  EXPECT_TRUE(drive_->IsReady());
  ASSERT_TRUE(drive_->Lock());
  EXPECT_FALSE(drive_->Eject(false));
  ASSERT_TRUE(drive_->Unlock());
  ASSERT_TRUE(drive_->Eject(false));
  EXPECT_FALSE(drive_->IsReady());
  ASSERT_TRUE(drive_->Load(false));
  EXPECT_TRUE(drive_->WaitForDriveReady(2));
}

// The blanking returns at once and the drive stays busy for a set number of polls. The wait has to
// use up those left after the IsReady check before the disc reads as empty.
TEST_F(WriterStates, ImmediateOperationsKeepTheDriveBusy) {
  drive_ = drive({"writes=cdrw", "operation_polls=3"}, "cdrw");
  ASSERT_TRUE(write(0, 4));
  ASSERT_TRUE(blank(false, true));
  EXPECT_FALSE(drive_->IsReady());
  EXPECT_EQ(drive_->GetErrorRecord().code, drive_not_ready);
  EXPECT_TRUE(drive_->WaitUntilReady(30));
  EXPECT_TRUE(drive_->SyncCache(30));
  ASSERT_TRUE(drive_->ReadDiscInfo());
  EXPECT_EQ(drive_->GetDiscInfoRecord().GetDiscStatus(), disc_empty);
}

// The poll count is far too high to run out, so only the waits' own limits can end them.
TEST_F(WriterStates, WaitingForADriveThatStaysBusyEnds) {
  drive_ = drive({"writes=cdrw", "operation_polls=100000"}, "cdrw");
  ASSERT_TRUE(blank(true, true));
  EXPECT_FALSE(drive_->WaitUntilReady(1));
  EXPECT_EQ(drive_->GetErrorRecord().code, drive_not_ready);
  EXPECT_FALSE(drive_->WaitForDriveReady(2));
}

TEST_F(WriterStates, TestWritingRecordsNothing) {
  load("cdr");
  ASSERT_TRUE(write_mode(3, true));
  EXPECT_TRUE(write(0, 16));
  // Repeating address 0 succeeds only because the first test write did not move the next writable
  // address to 16.
  EXPECT_TRUE(write(0, 16));
  expect({disc_empty, 1, 0, capacity, 0, 0}, "after a test write");
  // DVD+R knows no test writing: the page is refused.
  load("dvdpr");
  // Accepted without the test flag, so the refusal that follows is due to that flag and not to the
  // write type.
  EXPECT_TRUE(write_mode(3, false, 2));
  EXPECT_FALSE(write_mode(3, true, 2));
  EXPECT_EQ(drive_->GetErrorRecord().code, drive_invalid_field_in_parameters);
}

TEST_F(WriterStates, WritingNeedsADriveThatWritesTheMedium) {
  drive_ = drive({"writes=cdr"}, "dvdr");
  EXPECT_FALSE(write(0, 1));
  drive_ = drive({}, "cdr");  // a reader
  EXPECT_FALSE(write(0, 1));
  EXPECT_FALSE(close(2, 0));
}

TEST_F(WriterStates, SpeedsAndSectorSizes) {
  drive_ = drive({"writes=cdr", "max_read_speed=7056", "max_write_speed=5644"}, "cdr");
  EXPECT_EQ(drive_->GetMaxReadSpeed(), 7056);
  ASSERT_TRUE(drive_->SetReadSpeed(1411));
  EXPECT_EQ(drive_->GetCurrentReadSpeed(), 1411);
  ASSERT_TRUE(drive_->SetReadSpeed(0));
  // Setting speed 0 brings back the drive's maximum.
  EXPECT_EQ(drive_->GetCurrentReadSpeed(), 7056);
  EXPECT_EQ(drive_->QueryMaxWriteSpeed(), 5644);
  EXPECT_EQ(drive_->GetLoadingMechanism(), loading_tray);
  EXPECT_TRUE(drive_->PrepareDataRead());
  EXPECT_TRUE(drive_->SetReadSectorSize(2352));
  EXPECT_FALSE(drive_->SetReadSectorSize(1000));
  EXPECT_TRUE(drive_->ReZeroDrive());
  // Lead-in, track 1 from 00:00:00 with index 1 at 00:02:00 (mode 1, 2048 bytes), lead-out.
  std::vector<uint8_t> cue = {0x41, 0,    0, 0x14, 0, 0, 0, 0,  0x41, 1, 0, 0x10, 0, 0, 0, 0,
                              0x41, 1,    1, 0x10, 0, 0, 2, 0,  0x41, 0xAA, 1, 0x14, 0, 0, 2, 2};
  // 32 is the cue sheet's length, four entries of 8 bytes. Its lead-out at 00:02:02 is frame 152
  // at 75 frames a second, and address 0 is frame 150, so the track holds exactly the two blocks
  // written below.
  const std::vector<uint8_t> send_cue = {scsi::mmc_send_cue_sheet, 0, 0, 0, 0, 0, 0, 0, 32, 0};
  EXPECT_FALSE(exec(send_cue, &cue, true));  // not in session-at-once mode
  ASSERT_TRUE(write_mode(3, false, 2));
  EXPECT_FALSE(write(0, 2));  // no cue sheet yet
  EXPECT_TRUE(exec(send_cue, &cue, true));
  EXPECT_FALSE(write(0, 2));  // the pause at -150 comes first
  // Five writes of 30 blocks cover -150 to -1. The cast wraps the negative address to its 32-bit
  // two's complement form, so -150 is sent as 0xFFFFFF6A.
  for (int32_t pause = -150; pause < 0; pause += 30) ASSERT_TRUE(write(uint32_t(pause), 30));
  ASSERT_TRUE(write(0, 2));
  std::vector<uint8_t> block(2048);
  EXPECT_EQ(drive_->ReadCD(1, 1, block.data(), block.size()), drive_read_cd_success);
  EXPECT_EQ(drive_->ReadCD(5, 1, block.data(), block.size()), drive_lba_out_of_range);
  uint8_t sense[18] = {};
  EXPECT_TRUE(drive_->RequestSense(sense, sizeof sense));
}

}  // namespace
}  // namespace qr::disc::testing
