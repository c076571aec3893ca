// The tape drive object against the emulated drive: every command with the results and
// sense the tape stream relies on.
#include <fstream>

#include "devices/scsi/scsi_bytes.h"
#include "devices/scsi/scsi_tape.h"
#include "devices/scsi/tests/scsi_fixture.h"
#include "platform/scsi/simh_tape.h"

namespace qr::test {
namespace {

// A mode parameter list as MODE SELECT takes it: a 4-byte header, whose byte 3 gives a descriptor
// length of 8, then the descriptor, whose last three bytes are the block length.
const std::vector<uint8_t> default_density = {0, 0, 0x10, 8, 0, 0, 0, 0, 0, 0, 0, 0};

// Holds the drive entry that the tape objects are given by pointer. Tests change entry_ after open
// and expect the object to see it, so the entry must outlive every tape object made from it.
class TapeObject : public ScsiDevices {
 protected:
  // One drive at target 0 and an entry for it, variable mode unless `block` is given.
  void make_drive(std::vector<std::string> settings = {}, int block = 0, uint32_t options = 0) {
    folder_ = tape("drive", settings);
    configure({folder_});
    entry_.name = "Drive";
    entry_.vendor = "QUORLITH";
    entry_.address = int32_t(make_scsi_address(0, 0, 0));
    entry_.block_size = block;
    entry_.options = options;
    entry_.configs = {{false, "Low density", default_density},
                      {false, "Default density", default_density}};
    // Picks "Default density". Both configurations carry the same bytes, so switching between them
    // changes nothing on the drive.
    entry_.current = 1;
  }
  std::unique_ptr<scsi_tape> open() {
    auto t = std::make_unique<scsi_tape>();
    t->select(&entry_);
    return t;
  }
  // One call makes one record in variable mode; in fixed mode the text is cut into blocks. The
  // written count is dropped, so tests that care about it call write_blocks themselves.
  int write(scsi_tape& t, const std::string& text) {
    uint32_t written = 0;
    return t.write_blocks(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()),
                          &written);
  }
  // Bytes 4 to 7 of the reply hold the position, big-endian. Filemarks count like records: after
  // "a", a filemark, "b" and two filemarks it is 5.
  int64_t block_position(scsi_tape& t) {
    uint8_t position[20];
    uint32_t n = 0;
    EXPECT_EQ(t.read_position(position, sizeof position, &n), tape_done);
    return int64_t(get_ube(position + 4, 4));
  }

  std::string folder_;
  tape_drive_entry entry_;
};

TEST_F(TapeObject, NothingRunsWithoutAnEntryAndConfiguration) {
  make_drive();
  scsi_tape t;
  uint8_t buffer[16];
  uint32_t n = 0;
  EXPECT_EQ(t.read_blocks(buffer, sizeof buffer, &n), tape_not_possible);
  EXPECT_EQ(t.rewind(false), tape_not_possible);
  EXPECT_EQ(t.name(), "No name");
  // An entry alone is not enough: with no configuration chosen, commands are refused in the same
  // way as with no entry.
  entry_.current = -1;
  t.select(&entry_);
  EXPECT_EQ(t.write_filemarks(1), tape_not_possible);
}

TEST_F(TapeObject, FailedConfigurationStaysPending) {
  // The one refusal falls on the configuration, which goes out ahead of the first filemark. That
  // call gives up without writing its mark, and the next one starts with the configuration again.
  make_drive({"sense_at=1:5/26/00"});
  auto t = open();
  EXPECT_EQ(t->write_filemarks(1), tape_not_possible);
  EXPECT_EQ(t->write_filemarks(1), tape_done);  // sent again, now accepted
}

TEST_F(TapeObject, FixedModeWriteRoundsUpIntoPaddedBlocks) {
  make_drive({}, 512);
  auto t = open();
  const std::string data(1000, 'x');
  uint32_t written = 0;
  ASSERT_EQ(t->write_blocks(reinterpret_cast<const uint8_t*>(data.data()), 1000, &written),
            tape_done);
  // 1000 bytes need two blocks of 512, and the count includes the 24 bytes of padding.
  EXPECT_EQ(written, 1024u);
  ASSERT_EQ(t->rewind(false), tape_done);
  uint8_t back[1024];
  uint32_t read = 0;
  ASSERT_EQ(t->read_blocks(back, sizeof back, &read), tape_done);
  EXPECT_EQ(read, 1024u);
  EXPECT_EQ(back[999], 'x');
  EXPECT_EQ(back[1000], 0);  // padding, not whatever followed the caller's data
}

TEST_F(TapeObject, FilemarkAfterDataIsReportedAtTheNextRead) {
  make_drive({}, 512);
  auto t = open();
  ASSERT_EQ(write(*t, std::string(1536, 'd')), tape_done);
  ASSERT_EQ(t->write_filemarks(1), tape_done);
  ASSERT_EQ(t->rewind(false), tape_done);
  uint8_t buffer[4096];
  uint32_t read = 0;
  // Eight blocks fit the buffer but only three, 1536 bytes, lie before the filemark. The data is
  // handed over as a success; the drive has by then passed the mark, so the object must remember
  // it for the next read.
  EXPECT_EQ(t->read_blocks(buffer, sizeof buffer, &read), tape_done);
  EXPECT_EQ(read, 1536u);
  EXPECT_EQ(t->read_blocks(buffer, sizeof buffer, &read), tape_end_of_medium);
  EXPECT_EQ(read, 0u);
}

// Two filemarks in a row stand for the end of data under this option, so the record "beyond" is
// never handed out although it is on the tape.
TEST_F(TapeObject, VariableReadsAndTheNineTrackEndOfData) {
  make_drive({}, 0, option_9trk);
  auto t = open();
  ASSERT_EQ(write(*t, std::string(10000, 'v')), tape_done);
  ASSERT_EQ(t->write_filemarks(2), tape_done);
  ASSERT_EQ(write(*t, "beyond"), tape_done);
  ASSERT_EQ(t->rewind(false), tape_done);
  std::vector<uint8_t> buffer(32768);
  uint32_t read = 0;
  EXPECT_EQ(t->read_blocks(buffer.data(), 32768, &read), tape_done);
  EXPECT_EQ(read, 10000u);
  EXPECT_EQ(t->read_blocks(buffer.data(), 32768, &read), tape_end_of_medium);
  EXPECT_EQ(t->read_blocks(buffer.data(), 32768, &read), tape_end_of_medium);
  EXPECT_EQ(t->read_blocks(buffer.data(), 32768, &read), tape_blank);  // two marks in a row
  // Sense key 8 with no qualifier: this end is declared by the tape object, whereas a real end of
  // data from the drive carries qualifier 05.
  EXPECT_EQ(t->last_error(), 0x08000009u);
}

TEST_F(TapeObject, LongerRecordThanTheBufferIsATruncatedFailure) {
  make_drive();
  auto t = open();
  ASSERT_EQ(write(*t, std::string(160, 'L')), tape_done);
  ASSERT_EQ(t->rewind(false), tape_done);
  uint8_t buffer[100];
  // An unlikely starting value, so that the check below proves the count is set even when the read
  // fails.
  uint32_t read = 12345;
  EXPECT_EQ(t->read_blocks(buffer, sizeof buffer, &read), tape_failed);
  EXPECT_EQ(read, 100u);  // never more than the buffer
}

TEST_F(TapeObject, TestEovCountdownFiresOnce) {
  ::setenv("TESTEOV", "3", 1);
  // The tape object is opened between the two reloads, so it meets the switch while it is set, and
  // the tests that follow start without it.
  reload_environment_switches();
  make_drive();
  auto t = open();
  ::unsetenv("TESTEOV");
  reload_environment_switches();
  EXPECT_EQ(write(*t, "1"), tape_done);
  EXPECT_EQ(write(*t, "2"), tape_done);
  EXPECT_EQ(write(*t, "3"), tape_end_of_medium);
  EXPECT_EQ(write(*t, "4"), tape_done);
}

TEST_F(TapeObject, RealEarlyWarningIsEndOfMedium) {
  // The first 200 bytes stay short of the warning at 300, the next 200 cross it, and the third
  // record no longer fits the 600.
  make_drive({"capacity=600", "early_warning=300"});
  auto t = open();
  EXPECT_EQ(write(*t, std::string(200, 'a')), tape_done);
  EXPECT_EQ(write(*t, std::string(200, 'b')), tape_end_of_medium);
  EXPECT_EQ(write(*t, std::string(200, 'c')), tape_failed);  // volume overflow
}

TEST_F(TapeObject, SpacingResults) {
  make_drive({}, 0, option_bks);
  auto t = open();
  // data, filemark, data, filemark, filemark
  ASSERT_EQ(write(*t, "a"), tape_done);
  ASSERT_EQ(t->write_filemarks(1), tape_done);
  ASSERT_EQ(write(*t, "b"), tape_done);
  ASSERT_EQ(t->write_filemarks(2), tape_done);
  EXPECT_EQ(t->space_blocks(-1, nullptr), tape_not_possible);  // nothing sent
  ASSERT_EQ(t->rewind(false), tape_done);
  int32_t spaced = 0;
  // From the start the drive passes "a" and stops at the filemark, so one of the three blocks is
  // counted. Only two filemarks lie ahead after that, and asking for five runs into the end of
  // data.
  EXPECT_EQ(t->space_blocks(3, &spaced), tape_filemark);
  EXPECT_EQ(spaced, 1);
  EXPECT_EQ(t->space_filemarks(5, &spaced), tape_blank);
  ASSERT_EQ(t->rewind(false), tape_done);
  // Wants two filemarks side by side: the single one behind "a" does not count, and the tape stops
  // after the pair, at position 5.
  EXPECT_EQ(t->space_filemark_run(2), tape_done);
  EXPECT_EQ(block_position(*t), 5);
  EXPECT_EQ(t->space_filemark_run(0), tape_not_possible);
}

// Positions are "a" 0, mark 1, "b" 2, marks 3 and 4, "c" 5. Stepping must start its count afresh
// after "b" and must halt before it takes in "c".
TEST_F(TapeObject, FilemarkRunByStepsStopsBehindTheRun) {
  make_drive({}, 0, option_alts);
  auto t = open();
  ASSERT_EQ(write(*t, "a"), tape_done);
  ASSERT_EQ(t->write_filemarks(1), tape_done);
  ASSERT_EQ(write(*t, "b"), tape_done);
  ASSERT_EQ(t->write_filemarks(2), tape_done);
  ASSERT_EQ(write(*t, "c"), tape_done);
  ASSERT_EQ(t->rewind(false), tape_done);
  EXPECT_EQ(t->space_filemark_run(2), tape_done);  // "alts": by steps
  EXPECT_EQ(block_position(*t), 5);  // behind the third filemark
}

TEST_F(TapeObject, EndOfDataByStepsGoesForward) {
  make_drive({}, 0, option_alts);
  auto t = open();
  for (const char* part : {"a", "b", "c"}) {
    ASSERT_EQ(write(*t, part), tape_done);
    ASSERT_EQ(t->write_filemarks(1), tape_done);
  }
  ASSERT_EQ(t->rewind(false), tape_done);
  // Starts the search in the middle, at position 2, so that a step in the wrong direction would
  // show in the final position.
  ASSERT_EQ(t->space_filemarks(1, nullptr), tape_done);
  EXPECT_EQ(t->space_to_end_of_data(), tape_done);
  EXPECT_EQ(block_position(*t), 6);  // the end, never one filemark backwards
}

TEST_F(TapeObject, LocateAndPositionFallBackToVendorCommands) {
  make_drive({"no_locate=1"});
  auto t = open();
  for (const char* part : {"a", "b", "c"}) ASSERT_EQ(write(*t, part), tape_done);
  ASSERT_EQ(t->locate(1), tape_done);
  uint8_t position[20];
  uint32_t n = 0;
  ASSERT_EQ(t->read_position(position, sizeof position, &n), tape_done);
  // The vendor reply is 8 bytes long instead of 20 but keeps the block number at the same offset,
  // so callers such as block_position need not know which command answered.
  EXPECT_EQ(n, 8u);
  EXPECT_EQ(get_ube(position + 4, 4), 1u);
  uint8_t buffer[8];
  uint32_t read = 0;
  ASSERT_EQ(t->read_blocks(buffer, sizeof buffer, &read), tape_done);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), read), "b");
}

TEST_F(TapeObject, DensitiesPartitionsAndOtherCommands) {
  make_drive();
  auto t = open();
  EXPECT_EQ(t->set_density(true), tape_not_possible);  // no "High density"
  EXPECT_EQ(t->set_density(false), scsi_good);
  // Reports 0 or -1, unlike the neighbouring calls with their tape and SCSI result codes.
  // Partition 0 is the only one that can be chosen here.
  EXPECT_EQ(t->select_partition(0), 0);
  EXPECT_EQ(t->select_partition(1), -1);
  EXPECT_EQ(t->retension(), tape_done);
  EXPECT_EQ(t->erase_short(false), tape_done);
  EXPECT_EQ(t->erase_long(false), tape_done);
  // Formatting is a beginning-of-tape operation, so the tape is taken back there first.
  ASSERT_EQ(t->rewind(true), tape_done);
  EXPECT_EQ(t->format(), tape_done);
  uint8_t log[64];
  uint32_t got = 0;
  EXPECT_EQ(t->log_page(0x00, log, sizeof log, &got), tape_done);
  // Byte 3 is the low byte of the page length, and page 0 lists one byte for each supported page.
  EXPECT_EQ(log[3], 2);  // two pages supported
  EXPECT_EQ(t->unload(false), tape_done);
  EXPECT_EQ(t->test_unit_ready(), 0);
  EXPECT_EQ(t->load(false), tape_done);
  EXPECT_EQ(t->test_unit_ready() & unit_ready, unit_ready);
}

TEST_F(TapeObject, ShortConfigurationIsSentWithoutPatching) {
  make_drive({}, 512);
  // With a block size of 512 the length would belong in bytes 9 to 11, beyond this list of 4. It
  // must go out as it is, neither written past its end nor lengthened.
  entry_.configs[1].mode_select = {0, 0, 0x10, 8};  // a descriptor length, but no descriptor
  auto t = open();
  EXPECT_FALSE(t->apply_config());  // the drive refuses it; nothing was written past its end
  EXPECT_EQ(entry_.configs[1].mode_select.size(), 4u);
}

TEST_F(TapeObject, LoadSlotByVendorCommandOrByMoveMedium) {
  const std::string drive = tape("drive");
  ::unlink((drive + "/medium.tap").c_str());
  const std::string changer = device("changer", {"type=changer", "slots=2", "drive0=" + drive});
  std::ofstream(changer + "/slot0.tap");
  std::ofstream(changer + "/slot1.tap");
  // The changer's settings name the drive folder and the drive's name the changer folder, so this
  // half of the pair is appended once both exist.
  std::ofstream(drive + "/device.ini", std::ios::app) << "autoloader=" << changer << "\n";
  // Only the drive gets an address; the changer is reached through it, as in an autoloader.
  configure({drive});
  entry_.name = "Loader";
  entry_.vendor = "HP";
  entry_.address = int32_t(make_scsi_address(0, 0, 0));
  entry_.block_size = 0;
  entry_.configs = {{false, "Default density", default_density}};
  entry_.current = 0;
  auto t = open();
  EXPECT_EQ(t->load_slot(0x01, 2), tape_done);  // vendor 02h: slot 0 is element address 2
  std::ifstream in(drive + "/medium.tap");
  EXPECT_TRUE(in.good());
  entry_.vendor = "LOADER";
  EXPECT_EQ(t->load_slot(0x00, 3), tape_failed);  // drive full: the move is refused twice
  // With the drive emptied, a vendor text beginning with "L" loads by MOVE MEDIUM.
  ASSERT_EQ(::rename((drive + "/medium.tap").c_str(), (changer + "/slot0.tap").c_str()), 0);
  EXPECT_EQ(t->load_slot(0x00, 3), tape_done);
  EXPECT_EQ(t->request().cdb[0], scsi::op_move_medium);
  EXPECT_EQ(t->request().cdb[1], 0x40);
  // Byte 5 is the low byte of the source address: element 3 is slot 1, because the slots start at
  // 2.
  EXPECT_EQ(t->request().cdb[5], 3);
  std::ifstream loaded(drive + "/medium.tap");
  EXPECT_TRUE(loaded.good());
  std::ifstream emptied(changer + "/slot1.tap");
  EXPECT_FALSE(emptied.good());
}

TEST_F(TapeObject, ChangerLoadsAndUnloadsTheSelectedDrive) {
  const std::string drive = tape("drive");
  ::unlink((drive + "/medium.tap").c_str());
  const std::string changer = device("changer", {"type=changer", "slots=3", "drive0=" + drive});
  std::ofstream(changer + "/slot1.tap");
  configure({changer, drive});
  media_changer_entry ce;
  ce.name = "Library";
  ce.address = int32_t(make_scsi_address(0, 0, 0));
  ce.drive_addresses[0] = int32_t(make_scsi_address(0, 1, 0));
  // Declared after its entry and before the tape object, so each is destroyed before what it
  // points to.
  scsi_changer c;
  c.set_timing(5, 0);
  ASSERT_EQ(c.attach(&ce), 0);
  entry_.name = "Drive";
  entry_.address = int32_t(make_scsi_address(0, 1, 0));
  entry_.block_size = 0;
  entry_.configs = {{false, "Default density", default_density}};
  entry_.current = 0;
  auto t = open();
  EXPECT_EQ(t->changer_load(1, false), tape_not_possible);  // the entry names no changer
  // Both halves are needed: the entry has to name the changer, and set_changer supplies the object
  // that bears that name.
  entry_.changer_name = "Library";
  entry_.changer_unit = 0;
  t->set_changer(&c);
  ASSERT_EQ(t->changer_load(1, false), 0);
  EXPECT_EQ(t->current_slot(), 1);
  EXPECT_EQ(write(*t, "on the loaded tape"), tape_done);
  // Goes to slot 2 although the tape came from slot 1; the image read from that slot below shows
  // that the tape itself moved, with what was written on it.
  ASSERT_EQ(t->changer_unload(2, false), 0);
  EXPECT_EQ(t->current_slot(), -1);
  std::vector<uint8_t> data;
  scsi::simh_tape image(changer + "/slot2.tap", true);
  EXPECT_EQ(image.forward(0, &data).kind, scsi::tape_object::record);
  EXPECT_EQ(std::string(data.begin(), data.end()), "on the loaded tape");
}

}  // namespace
}  // namespace qr::test

namespace qr::test {
namespace {

class BlockSizeDetection : public TapeObject {
 protected:
  // A tape holding `records` (their lengths), then a filemark.
  std::unique_ptr<scsi_tape> tape_with(const std::vector<size_t>& records) {
    make_drive();
    auto t = open();
    for (size_t n : records) EXPECT_EQ(write(*t, std::string(n, 'r')), tape_done);
    EXPECT_EQ(t->write_filemarks(1), tape_done);
    return t;
  }
};

TEST_F(BlockSizeDetection, EqualPowerOfTwoRecordsGiveTheirSize) {
  auto t = tape_with(std::vector<size_t>(5, 1024));
  EXPECT_EQ(t->detect_block_size(65536), 0);
  EXPECT_EQ(t->block_size(), 1024);
}

TEST_F(BlockSizeDetection, UnequalRecordsGiveVariableMode) {
  auto t = tape_with({1024, 700, 1024});
  // Set after the writes, so that they still run in variable mode, and different from 0, so that
  // the result shows the old size was replaced.
  entry_.block_size = 512;
  EXPECT_EQ(t->detect_block_size(65536), 0);
  EXPECT_EQ(t->block_size(), 0);
}

TEST_F(BlockSizeDetection, BlankTapeFailsAndKeepsTheSize) {
  make_drive();
  entry_.block_size = 4096;
  auto t = open();
  EXPECT_EQ(t->detect_block_size(65536), 1);
  EXPECT_EQ(t->block_size(), 4096);
}

TEST_F(TapeObject, TablesSelectAndTheChangerOfTheDrive) {
  // Must precede load_tables, which would otherwise look at the machine's own drive tables.
  map_tables();
  const std::string drive = tape("drive", {"vendor=HP", "product=Ultrium"});
  ::unlink((drive + "/medium.tap").c_str());
  const std::string changer = device("changer", {"type=changer", "vendor=HP", "slots=3",
                                                 "drive0=" + drive});
  std::ofstream(changer + "/slot2.tap");
  ::setenv("QR_SCSI_DEVICES", ("0:3:0=emu:" + drive + ";0:3:1=emu:" + changer).c_str(), 1);
  scsi_tape t;
  ASSERT_EQ(t.load_tables(), 1);
  // Refers to an entry inside the tape object's own tables, so unlike entry_ in the other tests it
  // lives only as long as t does.
  tape_drive_entry& entry = t.tables().matched().drives()[0];
  t.select(&entry);
  // Found from the drive's own tables: here no test code names a changer or calls set_changer.
  scsi_changer* c = t.changer();
  ASSERT_NE(c, nullptr);
  c->set_timing(5, 0);
  EXPECT_EQ(t.source_slot(), -1);  // empty drive, not ready
  ASSERT_EQ(t.changer_load(2, false), 0);
  EXPECT_EQ(t.source_slot(), 2);
  EXPECT_EQ(write(t, "data"), tape_done);
  // Slot 0 is empty, and any empty slot will do, not just slot 2 where the tape came from.
  EXPECT_EQ(t.changer_unload(0, false), 0);
}

}  // namespace
}  // namespace qr::test
