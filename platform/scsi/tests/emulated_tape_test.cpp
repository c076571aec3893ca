// The emulated tape drive: every command the tape layer sends, with the data and sense it
// expects, and tapes that simh's tools and tar read.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/scsi/tests/emulated_fixture.h"

namespace qr::scsi::test {
namespace {

// Plays a tape program against an emulated drive: the helpers turn a call into a CDB, hand it to
// send() and return the outcome, which the tests compare with the expected data, sense,
// information field and block number. The drive remembers its position and mode between commands,
// so the steps of a test depend on the ones before them, and the assertions on set-up commands
// stop a test whose tape is not laid out as planned. The tape itself is an image file in the
// device folder, which some tests hand to mtdump or overwrite directly. The mtdump and tar tests
// need those programs on the host.
class TapeDrive : public EmulatedBus {
 protected:
  // A drive with an empty tape and the given settings.
  void start_drive(std::vector<std::string> settings = {}) {
    // The list is taken by value, so inserting the type in front leaves the caller's settings
    // alone.
    settings.insert(settings.begin(), "type=tape");
    folder_ = device("tape", settings);
    // Opening and dropping the stream leaves an empty image, which the drive takes for a blank
    // tape. Without the file it answers 2/3A/00, as NoTapeIsNotReady checks.
    std::ofstream(folder_ + "/medium.tap");
    start({folder_});
  }
  // With byte 1 at 0 the count is in bytes and one command writes one record, so the text's size
  // becomes the record length.
  outcome write(const std::string& text) {
    std::vector<uint8_t> data(text.begin(), text.end());
    return send(0, count_cdb(op_write6, 0, int(data.size())), direction::out, &data);
  }
  // Bit 0 of byte 1 selects fixed blocks, and the count is then in blocks. The CDB does not carry
  // the block size, so block_size must equal what set_block_size() gave the drive: 2 blocks of 512
  // need a buffer of 1024 bytes.
  outcome write_fixed(int blocks, size_t block_size, uint8_t fill) {
    std::vector<uint8_t> data(blocks * block_size, fill);
    return send(0, count_cdb(op_write6, 1, blocks), direction::out, &data);
  }
  outcome filemarks(int n) { return send(0, count_cdb(op_write_filemarks, 0, n)); }
  // Replaces the text with the bytes that arrived, also when the command ends in a check
  // condition. A 200-byte read of a 100-byte record has residual 100 and gives 100 bytes.
  outcome read(size_t length, std::string* text = nullptr) {
    std::vector<uint8_t> data(length);
    const outcome o = send(0, count_cdb(op_read6, 0, int(length)), direction::in, &data);
    if (text) text->assign(data.begin(), data.begin() + (length - o.residual));
    return o;
  }
  // Code 0 counts blocks, 1 filemarks, 2 filemarks in a row, and 3 goes to the end of data. A
  // negative count moves towards the beginning and travels as 24-bit two's complement, -1 as FF FF
  // FF.
  outcome space(int code, int count) { return send(0, count_cdb(op_space, uint8_t(code), count)); }
  outcome rewind() { return send(0, {op_rewind, 0, 0, 0, 0, 0}); }
  // Takes the block number from bytes 4 to 7 of the answer. Filemarks count as blocks too. A
  // failed command is recorded with EXPECT, because ASSERT cannot be used in a function that
  // returns a value.
  int64_t position() {
    std::vector<uint8_t> data(20);
    EXPECT_TRUE(good(send(0, {op_read_position, 0, 0, 0, 0, 0, 0, 0, 0, 0}, direction::in, &data)));
    return int64_t(get_ube(&data[4], 4));
  }
  // Sends a 4-byte header, whose last byte announces an 8-byte block descriptor, and the
  // descriptor, whose last three bytes hold the size: 1024 becomes 00 04 00. Size 0 returns the
  // drive to variable records. The default byte1 sets the PF bit.
  outcome set_block_size(int size, uint8_t byte1 = 0x10) {
    std::vector<uint8_t> data = {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0};
    put_be(&data[9], 3, size);
    return send(0, {op_mode_select6, byte1, 0, 0, 12, 0}, direction::out, &data);
  }
  // Puts the count big-endian into bytes 2 to 4, the place that READ, WRITE, SPACE and WRITE
  // FILEMARKS share: 32768 becomes 00 80 00.
  static std::vector<uint8_t> count_cdb(uint8_t op, uint8_t byte1, int count) {
    std::vector<uint8_t> cdb = {op, byte1, 0, 0, 0, 0};
    put_be(&cdb[2], 3, count);
    return cdb;
  }
  std::string image() const { return folder_ + "/medium.tap"; }

  // Folder of the drive at target 0. image() relies on it, so it must be set before the image is
  // used.
  std::string folder_;
};

// Returns what the command prints on standard output. The exit status is dropped, and a command
// that cannot be started gives an empty string, so the callers' searches in the text are what
// detect a failure.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

TEST_F(TapeDrive, TapeWrittenThroughTheDriveIsReadByMtdump) {
  start_drive();
  ASSERT_TRUE(good(write("abc")));          // odd length: padded in the image
  ASSERT_TRUE(good(write(std::string(100, 'x'))));
  ASSERT_TRUE(good(filemarks(1)));
  ASSERT_TRUE(good(write(std::string(10, 'y'))));
  ASSERT_TRUE(good(filemarks(1)));
  const std::string dump = run("mtdump " + image());
  // Positions are byte offsets in the image. A record takes a 4-byte length before and after its
  // data, padded to even: 4 + 3 + 1 + 4 = 12, then 12 + 108 = 120. A filemark takes 4 bytes,
  // giving 124, and the 10-byte record ends at 142.
  EXPECT_NE(dump.find("Obj 1, position 0, record 1, length = 3"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Obj 2, position 12, record 2, length = 100"), std::string::npos);
  EXPECT_NE(dump.find("Obj 3, position 120, end of tape file 1"), std::string::npos);
  EXPECT_NE(dump.find("Obj 4, position 124, record 1, length = 10"), std::string::npos);
  EXPECT_NE(dump.find("Obj 5, position 142, end of tape file 2"), std::string::npos);
  EXPECT_NE(dump.find("End of physical tape"), std::string::npos);
}

TEST_F(TapeDrive, TarStreamIn32KiBBlocksListsAfterReadingBack) {
  start_drive();
  const std::string source = root_.make("source");
  for (const char* name : {"alpha.txt", "beta.bin", "gamma.dat"})
    std::ofstream(source + "/" + name) << std::string(70000, name[0]);
  // A blocking factor of 64 means 64 * 512 = 32768 bytes. tar fills up its last block, so the read
  // loop below ends without a partial block that would be lost.
  const std::string archive = root_.path() + "/in.tar";
  ASSERT_EQ(std::system(("tar -C " + source + " -b 64 -cf " + archive + " .").c_str()), 0);
  std::ifstream in(archive, std::ios::binary);
  std::vector<uint8_t> block(32768);
  int blocks = 0;
  while (in.read(reinterpret_cast<char*>(block.data()), block.size())) {
    ASSERT_TRUE(good(send(0, count_cdb(op_write6, 0, 32768), direction::out, &block)));
    ++blocks;
  }
  // Three files of 70000 bytes make at least 210000 bytes, more than six blocks of 32768, so the
  // stream really spans several records.
  ASSERT_GT(blocks, 6);
  ASSERT_TRUE(good(filemarks(1)));
  ASSERT_TRUE(good(rewind()));
  std::ofstream out(root_.path() + "/out.tar", std::ios::binary);
  for (;;) {
    std::string text;
    const outcome o = read(32768, &text);
    if (!good(o)) {
      EXPECT_EQ(sense_text(o), "0/00/01");  // the filemark ends the stream
      break;
    }
    out << text;
  }
  out.close();
  const std::string listing = run("tar -tf " + root_.path() + "/out.tar");
  for (const char* name : {"./alpha.txt", "./beta.bin", "./gamma.dat"})
    EXPECT_NE(listing.find(name), std::string::npos) << listing;
}

TEST_F(TapeDrive, VariableReadsReportLengthsFilemarksAndEndOfData) {
  start_drive();
  ASSERT_TRUE(good(write(std::string(100, 'a'))));
  ASSERT_TRUE(good(write(std::string(100, 'b'))));
  ASSERT_TRUE(good(write(std::string(100, 'c'))));
  ASSERT_TRUE(good(filemarks(1)));
  ASSERT_TRUE(good(rewind()));
  std::string text;
  struct step {
    size_t length;
    const char* sense;
    int32_t information;
    size_t delivered;
  };
  // The steps run on one tape without rewinding, so their order matters. The information field is
  // the requested length minus the record's: 200 - 100 = 100 and 40 - 100 = -60. A record cut at
  // 40 bytes is still passed as a whole, which is why the next read meets the filemark.
  const step steps[] = {
      {100, "good", 0, 100},        // exact
      {200, "0/00/00", 100, 100},   // short record: ILI, residue 100
      {40, "0/00/00", -60, 40},     // long record: ILI, negative residue, 40 delivered
      {100, "0/00/01", 100, 0},     // filemark
      {100, "8/00/05", 100, 0},     // end of data
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.length);
    const outcome o = read(s.length, &text);
    EXPECT_EQ(sense_text(o), s.sense);
    if (!good(o)) {
      EXPECT_EQ(information(o), s.information);
    }
    EXPECT_EQ(text.size(), s.delivered);
  }
  // Short and long records carry the incorrect-length bit, the filemark its own.
  ASSERT_TRUE(good(rewind()));
  // Skips the first record, so that the three reads below meet the second record, the third record
  // and the filemark.
  ASSERT_TRUE(good(space(0, 1)));
  // The mask keeps the filemark (0x80), end-of-medium (0x40) and incorrect-length (0x20) bits and
  // drops the sense key, so the comparison also shows that the other two bits are clear.
  EXPECT_EQ(read(200).sense[2] & 0xE0, sense_incorrect_length);
  EXPECT_EQ(read(100).sense[2] & 0xE0, 0);
  EXPECT_EQ(read(100).sense[2] & 0xE0, sense_filemark);
}

TEST_F(TapeDrive, FixedModeWritesAndReadsWholeBlocks) {
  start_drive();
  ASSERT_TRUE(good(set_block_size(512)));
  ASSERT_TRUE(good(write_fixed(2, 512, 0x5A)));
  ASSERT_TRUE(good(filemarks(1)));
  ASSERT_TRUE(good(rewind()));
  std::vector<uint8_t> data(3 * 512);
  outcome o = send(0, count_cdb(op_read6, 1, 3), direction::in, &data);
  EXPECT_EQ(sense_text(o), "0/00/01");  // two blocks, then the filemark
  // In fixed mode the residue counts blocks, not bytes: three asked for, two read.
  EXPECT_EQ(information(o), 1);
  // Byte 1023 is the last of the second block, and byte 1024, the first of the third, keeps the
  // zero it started with.
  EXPECT_EQ(data[1023], 0x5A);
  EXPECT_EQ(data[1024], 0);
  // A block of another size in fixed mode: incorrect length, blocks not read as residue.
  ASSERT_TRUE(good(set_block_size(0)));
  ASSERT_TRUE(good(write("odd")));
  ASSERT_TRUE(good(set_block_size(512)));
  // Steps back in front of the 3-byte record just written, so that the next read meets it with
  // 512-byte blocks in force.
  ASSERT_TRUE(good(space(0, -1)));
  o = send(0, count_cdb(op_read6, 1, 2), direction::in, &data);
  EXPECT_EQ(sense_text(o), "0/00/00");
  EXPECT_EQ(o.sense[2] & sense_incorrect_length, sense_incorrect_length);
  EXPECT_EQ(information(o), 2);
  // Fixed mode without a block size is refused.
  ASSERT_TRUE(good(set_block_size(0)));
  EXPECT_EQ(sense_text(send(0, count_cdb(op_read6, 1, 1), direction::in, &data)), "5/24/00");
}

TEST_F(TapeDrive, WritingCutsOffWhatFollows) {
  start_drive();
  for (char c : std::string("abcd")) ASSERT_TRUE(good(write(std::string(50, c))));
  ASSERT_TRUE(good(rewind()));
  ASSERT_TRUE(good(space(0, 1)));
  // The tape stands behind the first record, so this replaces the second one and drops the third
  // and fourth with it.
  ASSERT_TRUE(good(write("new")));
  ASSERT_TRUE(good(rewind()));
  std::string text;
  EXPECT_TRUE(good(read(50, &text)));
  EXPECT_EQ(read(3, &text).request, request_complete);
  EXPECT_EQ(text, "new");
  // End of data directly behind the new record shows that neither of the old records after it can
  // be reached.
  EXPECT_EQ(sense_text(read(50)), "8/00/05");
}

TEST_F(TapeDrive, SpacingOverBlocksFilemarksAndToEndOfData) {
  start_drive();
  // data, filemark, data, filemark, filemark, data
  ASSERT_TRUE(good(write("1")));
  ASSERT_TRUE(good(filemarks(1)));
  ASSERT_TRUE(good(write("2")));
  ASSERT_TRUE(good(filemarks(2)));
  ASSERT_TRUE(good(write("3")));
  ASSERT_TRUE(good(rewind()));
  struct step {
    int code, count;
    const char* sense;
    int32_t information;
    int64_t block_after;
  };
  // Blocks are numbered "1" = 0, mark = 1, "2" = 2, marks = 3 and 4, "3" = 5, end of data = 6. The
  // walk starts at 1 and each step goes on from the previous block_after. Information is the part
  // of the count not done, with its sign: going back 9 filemarks from the end passes three,
  // leaving -6.
  const step steps[] = {
      {0, 3, "0/00/01", 3, 2},     // the filemark stops it at once (behind the mark)
      {0, -1, "0/00/01", -1, 1},   // back: the filemark just passed stops it (before it)
      {1, 2, "good", 0, 4},        // forward over two filemarks
      {0, -3, "0/00/01", -3, 3},   // back: stops before the first filemark met
      {2, 2, "good", 0, 5},        // to behind two filemarks in a row
      {3, 0, "good", 0, 6},        // end of data
      {0, 1, "8/00/05", 1, 6},     // nothing beyond it
      {1, -9, "0/40/04", -6, 0},   // back to the beginning: end-of-medium bit, 00/04
  };
  ASSERT_TRUE(good(space(0, 1)));  // behind "1"
  for (const auto& s : steps) {
    SCOPED_TRACE(std::to_string(s.code) + "/" + std::to_string(s.count));
    const outcome o = space(s.code, s.count);
    std::string text = sense_text(o);
    // sense_text() leaves out the end-of-medium bit, so it is shown here as 40 in the middle
    // field: 0/00/04 becomes 0/40/04. A step that carried the bit unexpectedly would then fail the
    // comparison too.
    if (!good(o) && (o.sense[2] & sense_end_of_medium)) text = "0/40/" + text.substr(5);
    EXPECT_EQ(text, s.sense);
    if (!good(o)) {
      EXPECT_EQ(information(o), s.information);
    }
    EXPECT_EQ(position(), s.block_after);
  }
}

TEST_F(TapeDrive, EarlyWarningThenVolumeOverflow) {
  start_drive({"capacity=1000", "early_warning=300"});
  const std::string record(200, 'r');  // 208 bytes in the image
  EXPECT_TRUE(good(write(record)));
  EXPECT_TRUE(good(write(record)));
  EXPECT_TRUE(good(write(record)));  // ends at 624: before the warning at 700
  const outcome warned = write(record);  // ends at 832
  EXPECT_EQ(sense_text(warned), "0/00/02");
  EXPECT_EQ(warned.sense[2] & sense_end_of_medium, sense_end_of_medium);
  EXPECT_EQ(warned.residual, 0);  // written all the same
  const outcome full = write(record);  // would end at 1040
  EXPECT_EQ(sense_text(full), "D/00/02");
  // Nothing of the refused record was written, so the residue is its whole length.
  EXPECT_EQ(information(full), 200);
  // The refused record took no room: 832 + 4 = 836 is below the capacity of 1000 but past the
  // warning point.
  EXPECT_EQ(sense_text(filemarks(1)), "0/00/02");  // a filemark still fits, with the warning
}

TEST_F(TapeDrive, WriteProtectAndMediumErrors) {
  start_drive({"write_protect=1"});
  EXPECT_EQ(sense_text(write("x")), "7/27/00");
  EXPECT_EQ(sense_text(filemarks(1)), "7/27/00");
  EXPECT_EQ(sense_text(send(0, {op_erase, 1, 0, 0, 0, 0})), "7/27/00");
  std::vector<uint8_t> mode(12);
  ASSERT_TRUE(good(send(0, {op_mode_sense6, 0, 0, 0, 12, 0}, direction::in, &mode)));
  // Bit 7 of the header's third byte reports the write protection.
  EXPECT_EQ(mode[2] & 0x80, 0x80);

  const std::string bad = device("bad", {"type=tape", "medium_error_block=1"});
  std::ofstream(bad + "/medium.tap");
  // Starts the same transport again with a new device list: the protected drive stays at target 0
  // and the second drive becomes target 1.
  start({folder_, bad});
  EXPECT_TRUE(good(send(1, count_cdb(op_write6, 0, 1), direction::out, &mode)));
  // The first write filled block 0, so this one reaches block 1, where the error is configured.
  EXPECT_EQ(sense_text(send(1, count_cdb(op_write6, 0, 1), direction::out, &mode)), "3/0C/00");
}

TEST_F(TapeDrive, NoTapeIsNotReady) {
  // start_drive() would create an image, so the folder is set up by hand here.
  folder_ = device("empty", {"type=tape"});
  start({folder_});
  EXPECT_EQ(sense_text(send(0, {op_test_unit_ready, 0, 0, 0, 0, 0})), "2/3A/00");
  EXPECT_EQ(sense_text(rewind()), "2/3A/00");
  EXPECT_EQ(sense_text(send(0, {op_load_unload, 0, 0, 0, 1, 0})), "2/3A/00");
}

TEST_F(TapeDrive, LocateAndReadPositionAndTheirVendorFallbacks) {
  start_drive({"no_locate=1"});
  for (char c : std::string("abc")) ASSERT_TRUE(good(write(std::string(1, c))));
  std::vector<uint8_t> pos(20);
  // With no_locate the drive refuses LOCATE and READ POSITION as unknown opcodes, while the 6-byte
  // SEEK BLOCK and REQUEST BLOCK ADDRESS below do the same work with 3-byte addresses.
  EXPECT_EQ(sense_text(send(0, {op_locate10, 0, 0, 0, 0, 0, 2, 0, 0, 0})), "5/20/00");
  EXPECT_EQ(sense_text(send(0, {op_read_position, 0, 0, 0, 0, 0, 0, 0, 0, 0}, direction::in, &pos)),
            "5/20/00");
  EXPECT_TRUE(good(send(0, {op_seek_block, 0, 0, 0, 1, 0})));
  std::vector<uint8_t> address(3);
  EXPECT_TRUE(good(send(0, {op_request_block_address, 0, 0, 0, 3, 0}, direction::in, &address)));
  EXPECT_EQ(get_ube(address.data(), 3), 1u);
  std::string text;
  EXPECT_TRUE(good(read(1, &text)));
  EXPECT_EQ(text, "b");

  const std::string modern = device("modern", {"type=tape"});
  std::ofstream(modern + "/medium.tap");
  // Puts the new folder at target 0 in place of the first drive, so the helpers now talk to the
  // drive that knows LOCATE.
  start({modern});
  for (char c : std::string("abc")) ASSERT_TRUE(good(write(std::string(1, c))));
  EXPECT_TRUE(good(send(0, {op_locate10, 0, 0, 0, 0, 0, 2, 0, 0, 0})));
  EXPECT_EQ(position(), 2);
  EXPECT_TRUE(good(read(1, &text)));
  EXPECT_EQ(text, "c");
  // The tape holds blocks 0 to 2, so block 9 lies beyond the end of data.
  EXPECT_EQ(sense_text(send(0, {op_locate10, 0, 0, 0, 0, 0, 9, 0, 0, 0})), "8/00/05");
  EXPECT_TRUE(good(rewind()));
  ASSERT_TRUE(good(send(0, {op_read_position, 0, 0, 0, 0, 0, 0, 0, 0, 0}, direction::in, &pos)));
  EXPECT_EQ(pos[0] & 0x80, 0x80);  // at the beginning
}

TEST_F(TapeDrive, ModePagesAndTheirSelection) {
  start_drive({"mode_select_pf=1"});
  EXPECT_EQ(sense_text(set_block_size(1024, 0x00)), "5/24/00");  // PF insisted on
  EXPECT_TRUE(good(set_block_size(1024, 0x10)));
  std::vector<uint8_t> mode(100);
  ASSERT_TRUE(good(send(0, {op_mode_sense6, 0, 0x10, 0, 100, 0}, direction::in, &mode)));
  // The length does not count its own byte: header 4, descriptor 8 and page 16 make 28, reported
  // as 27.
  EXPECT_EQ(mode[0], 3 + 8 + 16);       // mode data length
  EXPECT_EQ(mode[3], 8);                // block descriptor
  EXPECT_EQ(get_ube(&mode[9], 3), 1024u);
  EXPECT_EQ(mode[12] & 0x3F, 0x10);     // device configuration page behind it
  // Changing to partition 0 through the page is accepted, partition 1 refused.
  mode[0] = mode[1] = 0;
  // The page starts at byte 12. Bit 0x40 in its third byte asks for a change of partition, and the
  // byte after it names the partition.
  mode[14] = 0x40;
  mode[15] = 0;
  EXPECT_TRUE(good(send(0, {op_mode_select6, 0x10, 0, 0, 28, 0}, direction::out, &mode)));
  mode[15] = 1;
  EXPECT_EQ(sense_text(send(0, {op_mode_select6, 0x10, 0, 0, 28, 0}, direction::out, &mode)),
            "5/26/00");
  // A page that claims more than was sent is refused rather than read past the list.
  mode[13] = 200;
  EXPECT_EQ(sense_text(send(0, {op_mode_select6, 0x10, 0, 0, 28, 0}, direction::out, &mode)),
            "5/26/00");
  // Without block descriptors.
  ASSERT_TRUE(good(send(0, {op_mode_sense6, 0x08, 0x11, 0, 100, 0}, direction::in, &mode)));
  // Bit 0x08 in byte 1 suppressed the descriptor, so the page follows the 4-byte header at once,
  // at byte 4 instead of 12.
  EXPECT_EQ(mode[3], 0);
  EXPECT_EQ(mode[4] & 0x3F, 0x11);
  EXPECT_EQ(sense_text(send(0, {op_mode_sense6, 0, 0x2A, 0, 100, 0}, direction::in, &mode)),
            "5/24/00");
}

TEST_F(TapeDrive, LogSenseReportsTapeAlertFlags) {
  start_drive({"tape_alerts=3,20"});
  // A 4-byte header and 64 parameters of 5 bytes make 324, which is 0x0144 in the CDB. The page
  // length checked below leaves the header out, hence 320.
  std::vector<uint8_t> log(324);
  ASSERT_TRUE(good(send(0, {op_log_sense, 0, 0x40 | 0x2E, 0, 0, 0, 0, 0x01, 0x44, 0},
                        direction::in, &log)));
  EXPECT_EQ(log[0], 0x2E);
  EXPECT_EQ(get_ube(&log[2], 2), 320u);
  for (int flag = 1; flag <= 64; ++flag) {
    // Flags count from 1: flag 20 starts at 4 + 19 * 5 = 99. Its number takes two bytes and its
    // value is the fifth.
    const uint8_t* p = &log[4 + (flag - 1) * 5];
    EXPECT_EQ(get_ube(p, 2), unsigned(flag));
    EXPECT_EQ(p[4], flag == 3 || flag == 20 ? 1 : 0) << flag;
  }
  EXPECT_EQ(sense_text(send(0, {op_log_sense, 0, 0x40 | 0x33, 0, 0, 0, 0, 0x01, 0x44, 0},
                            direction::in, &log)),
            "5/24/00");
}

TEST_F(TapeDrive, EraseAndFormatEmptyTheTape) {
  start_drive();
  ASSERT_TRUE(good(write("keep")));
  ASSERT_TRUE(good(write("gone")));
  ASSERT_TRUE(good(rewind()));
  ASSERT_TRUE(good(space(0, 1)));
  EXPECT_EQ(sense_text(send(0, {op_format_medium, 0, 0, 0, 0, 0})), "5/2C/00");  // not at BOT
  EXPECT_TRUE(good(send(0, {op_erase, 1, 0, 0, 0, 0})));
  // The erase began behind "keep", so the read finds the end of data where "gone" was.
  EXPECT_EQ(sense_text(read(10)), "8/00/05");
  ASSERT_TRUE(good(rewind()));
  EXPECT_TRUE(good(send(0, {op_format_medium, 0, 0, 0, 0, 0})));
  // Formatting at the beginning also removes "keep", which the erase had left in place.
  EXPECT_EQ(sense_text(read(10)), "8/00/05");
  std::vector<uint8_t> limits(6);
  ASSERT_TRUE(good(send(0, {op_read_block_limits, 0, 0, 0, 0, 0}, direction::in, &limits)));
  EXPECT_EQ(get_ube(&limits[1], 3), max_transfer);
}

TEST_F(TapeDrive, DamagedImageGivesMediumErrorNotACrash) {
  start_drive();
  // A record whose length runs past the end of the image.
  std::ofstream(image(), std::ios::binary) << std::string("\x10\x00\x00\x00" "abc", 7);
  EXPECT_EQ(sense_text(read(16)), "3/11/00");
  // The explicit length is needed because the text contains zero bytes. The literals are split so
  // that the hex escape does not swallow the letters after it, which are hex digits too.
  std::ofstream(image(), std::ios::binary) << std::string("\x04\x00\x00\x00" "abcd" "\x05\x00\x00\x00", 12);
  ASSERT_TRUE(good(rewind()));
  EXPECT_EQ(sense_text(read(4)), "3/11/00");  // trailing length differs
}

}  // namespace
}  // namespace qr::scsi::test
