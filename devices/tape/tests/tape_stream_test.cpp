// The tape stream against the emulated drive: the layout of a set on tape, reading it back,
// appending sets and finding them again.
#include <algorithm>

#include "devices/tape/tests/tape_fixture.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::test {
namespace {

// The parameter is handed to `open` as its threading switch, so each test of this suite runs once
// with the writer and reader threaded and once without, and must give the same tape and the same
// data both times.
class TapeSet : public TapeStreams, public ::testing::WithParamInterface<bool> {};

TEST_P(TapeSet, WrittenSetShowsHeaderDataTrailerAndReadsBack) {
  one_drive();
  auto w = open("", "w", GetParam());
  ASSERT_NE(w, nullptr);
  // The carried value 99 is handed over on purpose: a set written from the start of the tape
  // stores 0 there, as the dump below shows. Only appended sets keep the value.
  const auto r = record(0x12345678, "Daily", 99);
  ASSERT_EQ(w->write_set_header(r.data(), r.size()), stream_ok);
  const auto data = pattern(100000, 1);
  ASSERT_EQ(write_all(*w, data), stream_ok);
  // The position counts the bytes handed over, not the padded blocks that end up on tape.
  EXPECT_EQ(w->tell(), 100000);
  ASSERT_EQ(close(w), 0);

  // 100000 bytes need four blocks of 32768, the last one padded. In the image each record takes 8
  // bytes beyond its data and a filemark takes 4, so the header's 512 bytes put the next record at
  // 520, and the filemark at 131624 puts the trailer at 131628.
  EXPECT_EQ(mtdump(drive_tape()),
            "Processing tape file 1\n"
            "Obj 1, position 0, record 1, length = 512 (0x200)\n"
            "Obj 2, position 520, record 2, length = 32768 (0x8000)\n"
            "Obj 3, position 33296, record 3, length = 32768 (0x8000)\n"
            "Obj 4, position 66072, record 4, length = 32768 (0x8000)\n"
            "Obj 5, position 98848, record 5, length = 32768 (0x8000)\n"
            "Obj 6, position 131624, end of tape file 1\n"
            "Processing tape file 2\n"
            "Obj 7, position 131628, record 1, length = 512 (0x200)\n"
            "Obj 8, position 132148, end of tape file 2\n"
            "End of physical tape\n");
  // The header and the trailer, read with Python's struct.
  EXPECT_EQ(python("import struct; d=open('" + drive_tape() + "','rb').read(); "
                   "f=lambda o: struct.unpack_from('<i24s16siIiIi64s64s', d, o); "
                   "h=f(4); t=f(131632); "
                   "print(h[0], h[1].rstrip(b'\\\\0').decode(), h[2].rstrip(b'\\\\0').decode(), "
                   "h[3], hex(h[4]), h[5], h[6], h[7], h[8].rstrip(b'\\\\0').decode(), "
                   "h[9].rstrip(b'\\\\0').decode()); "
                   "print(t[2].rstrip(b'\\\\0').decode(), d[4:4+28]==d[131632:131632+28], "
                   "d[4+44:4+512]==d[131632+44:131632+512], set(d[4+192:4+512]))"),
            "512 Quorlith Backup Tape Begin set 148 0x12345678 0 0 1000000000 Daily Volume\n"
            "End set True True {0}\n");

  auto rd = open("", "r", GetParam());
  ASSERT_NE(rd, nullptr);
  EXPECT_EQ(rd->written_header().set_id(), 0x12345678u);
  int last = 0;
  std::vector<uint8_t> back = read_all(*rd, &last);
  EXPECT_EQ(last, stream_end);
  // The set's exact length is not restored on reading: all four blocks come back whole, with 31072
  // zero bytes behind the data. A caller has to know the length by other means.
  ASSERT_EQ(back.size(), 4u * 32768);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
  EXPECT_TRUE(std::all_of(back.begin() + 100000, back.end(), [](uint8_t b) { return b == 0; }));
  uint8_t more[10];
  // The count starts at 5 so that the check below proves that a read at the set's end resets it to
  // 0.
  uint32_t n = 5;
  EXPECT_EQ(rd->read(more, sizeof more, &n, false), stream_end);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(close(rd), 0);
}

INSTANTIATE_TEST_SUITE_P(Threading, TapeSet, ::testing::Bool());

TEST_F(TapeStreams, WriteWithoutHeaderCarriesOnlyTheCreationTime) {
  one_drive();
  auto w = open("", "w");
  ASSERT_NE(w, nullptr);
  // Data written without a header makes the stream put one in front by itself, with the id and
  // name empty and only the time filled in.
  ASSERT_EQ(write_all(*w, pattern(10, 3)), stream_ok);
  EXPECT_EQ(w->written_header().set_id(), 0u);
  EXPECT_NE(w->written_header().created(), 0);
  EXPECT_EQ(w->written_header().set_name(), "");
  ASSERT_EQ(close(w), 0);
  // A second "Begin set" header is refused.
  auto again = open("", "w");
  const auto r = record(1, "x");
  ASSERT_EQ(again->write_set_header(r.data(), r.size()), stream_ok);
  EXPECT_EQ(again->write_set_header(r.data(), r.size()), stream_failed);
  uint32_t n = 0;
  uint8_t b[4];
  // A stream opened for writing refuses to read.
  EXPECT_EQ(again->read(b, 4, &n, false), stream_failed);
}

// What a look at the tape tells of it before a write from its start: a blank tape is blank,
// a set of ours carries its header, and data that is no set of ours is neither.
TEST_F(TapeStreams, TheStatusTellsABlankTapeFromOneHoldingData) {
  one_drive();
  struct tape_case {
    const char* name;
    bool written;
    bool with_header;
    uint32_t flags;  // of status_blank and status_current_set
  };
  // Each round starts from an emptied tape image and looks through a fresh stream. The closing
  // blank round shows that nothing of the earlier sets lingers in the status.
  for (const tape_case& c : {tape_case{"blank", false, false, status_blank},
                             tape_case{"a set of ours", true, true, status_current_set},
                             tape_case{"no set of ours", true, false, 0u},
                             tape_case{"blank again", false, false, status_blank}}) {
    SCOPED_TRACE(c.name);
    std::ofstream(drive_tape(), std::ios::trunc).flush();
    if (c.written) {
      auto w = open("", "w");
      ASSERT_NE(w, nullptr);
      const auto r = record(7, "Set");
      if (c.with_header) {
        ASSERT_EQ(w->write_set_header(r.data(), r.size()), stream_ok);
      }
      ASSERT_EQ(write_all(*w, pattern(40000, 5)), stream_ok);
      ASSERT_EQ(close(w), 0);
    }
    if (!c.with_header && c.written) {
      // Data of another program: the header block's tag is gone.
      std::string tape = qr::testing::read_file(drive_tape());
      // The first match is the tag in the header block at the start of the tape. The replacement
      // has the same 8 characters as the text it covers, so the record lengths and positions in
      // the image stay valid.
      const size_t tag = tape.find("Quorlith Backup Tape");
      ASSERT_NE(tag, std::string::npos);
      tape.replace(tag, 8, "Anything");
      std::ofstream(drive_tape(), std::ios::binary | std::ios::trunc) << tape;
    }
    auto look = open("", "i");
    ASSERT_NE(look, nullptr);
    // The mask leaves out other status bits, such as the ready one, which do not matter here.
    EXPECT_EQ(look->refresh_status() & (status_blank | status_current_set), c.flags);
    close(look);
  }
}

TEST_F(TapeStreams, AppendedSetsAreFoundByNumber) {
  one_drive();
  // Each set gets its own length and pattern seed, 40001 bytes with seed 1 up to 40003 with seed
  // 3, so the data itself tells which set was found.
  for (int i = 1; i <= 3; ++i) {
    auto w = open(i == 1 ? "" : "\t\tappend", "w");
    ASSERT_NE(w, nullptr);
    const auto r = record(uint32_t(i), "Set " + std::to_string(i), 40 + uint32_t(i));
    ASSERT_EQ(w->write_set_header(r.data(), r.size()), stream_ok);
    ASSERT_EQ(write_all(*w, pattern(40000 + size_t(i), uint8_t(i))), stream_ok);
    EXPECT_EQ(w->written_header().media_sequence(), 0);
    // Set 1 starts the tape and stores 0; the appended sets store the 42 and 43 they were given.
    EXPECT_EQ(w->written_header().carried(), i == 1 ? 0u : 40u + uint32_t(i));
    ASSERT_EQ(close(w), 0);
  }
  const std::string dump = mtdump(drive_tape());
  // Each set ends two tape files, one after its data and one after its trailer, so three sets give
  // six.
  EXPECT_NE(dump.find("end of tape file 6"), std::string::npos) << dump;

  for (const char* mode : {"r3", "r"}) {
    SCOPED_TRACE(mode);
    // The set number can come from the mode ("r3") or from the open text ("set:3" with a plain
    // "r"); both must lead to the same set.
    auto rd = open(mode[1] ? "" : "\t\tset:3", mode[1] ? mode : "r");
    ASSERT_NE(rd, nullptr);
    EXPECT_EQ(rd->written_header().set_name(), "Set 3");
    const auto back = read_all(*rd);
    const auto want = pattern(40003, 3);
    ASSERT_GE(back.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), back.begin()));
  }
  // Numbers 0 and 1 both open the first set.
  for (const char* mode : {"r0", "r1"}) {
    auto rd = open("", mode);
    ASSERT_NE(rd, nullptr);
    EXPECT_EQ(rd->written_header().set_name(), "Set 1");
    // The rest of set 1 is skipped and set 2 opened.
    uint8_t b[100];
    uint32_t n = 0;
    // `last_result` is stored by hand, as `read_all` does after each of its reads, because the
    // stream is used here without the API. Only 100 bytes are taken, so `next_set` has to pass
    // over the rest of the set.
    rd->last_result = rd->read(b, sizeof b, &n, false);
    ASSERT_EQ(rd->next_set(), 0);
    EXPECT_EQ(rd->written_header().set_name(), "Set 2");
    const auto back = read_all(*rd);
    EXPECT_EQ(back[5], pattern(40002, 2)[5]);
    EXPECT_EQ(rd->next_set(), 0);
    EXPECT_EQ(rd->written_header().set_name(), "Set 3");
    read_all(*rd);
    EXPECT_EQ(rd->next_set(), next_set_none);
  }
  int result = 0;
  // Set n starts behind 2 × (n − 1) filemarks. The tape has six, so set 4's place can be reached
  // but holds no header, while set 5 would need eight.
  EXPECT_EQ(open("", "r4", true, &result), nullptr);  // behind the last set: no header
  EXPECT_EQ(result, prepare_open_failed);
  EXPECT_EQ(open("", "r5", true, &result), nullptr);  // fewer filemarks than asked for
  EXPECT_EQ(result, prepare_set_not_found);
}

TEST_F(TapeStreams, SeekWithinASet) {
  one_drive();
  const auto data = pattern(7 << 20, 9);
  {
    auto w = open("", "w");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(write_all(*w, data), stream_ok);
    ASSERT_EQ(close(w), 0);
  }
  auto rd = open("", "r");
  ASSERT_NE(rd, nullptr);
  uint8_t b[16];
  uint32_t n = 0;
  // The position is checked before the read, which moves it on by 16.
  const auto at = [&](uint64_t offset) {
    EXPECT_EQ(rd->tell(), int64_t(offset));
    EXPECT_EQ(rd->read(b, sizeof b, &n, false), stream_ok);
    EXPECT_TRUE(std::equal(b, b + 16, data.begin() + int64_t(offset))) << offset;
  };
  ASSERT_EQ(rd->seek(1000), seek_ok);  // near: read forward
  at(1000);
  // 12345 fits below the bits of 6 << 20, so the `|` adds it: offset 6303801.
  ASSERT_EQ(rd->seek(6 << 20 | 12345), seek_ok);  // far: spaced
  at(6 << 20 | 12345);
  EXPECT_EQ(rd->seek(10), seek_behind);  // behind, and the drive cannot locate
  // The set holds 7 MiB, so this target lies past its end. The failed search leaves the position
  // unknown, which is why `tell` gives -1.
  EXPECT_EQ(rd->seek(8 << 20), seek_end);
  EXPECT_EQ(rd->tell(), -1);
  // Offset 300000 lies behind the place reached before, yet it succeeds: with the position
  // unknown, the stream goes back to the set's start and forward from there, a way the refused
  // seek to 10 did not take.
  ASSERT_EQ(rd->seek(300000), seek_ok);  // position unknown: from the start of the set
  at(300000);
  // The reading stream must give up the drive before another one is opened on it.
  rd.reset();
  EXPECT_EQ(open("", "w")->seek(0), seek_not_reading);
}

// A user table naming the emulated drive with the given block size and options.
void user_drive(const std::string& folder, const std::string& name, int block,
                const std::string& options) {
  // The table replaces the one in the test's own folder, so it has to be written before the `open`
  // that uses its name.
  std::ofstream(folder + "/drives.xml")
      << "<?xml version=\"1.0\"?>\n<user_table><tapedrive_list>"
         "<tape_drive mfg=\"QUORLITH\" mdl=\"Tape\" blocktype=\"any\" blocksize=\""
      << block << "\" options=\"" << options << "\" local_addr=\"0\"><name>" << name
      << "</name><config_list><config modesel=\"00 00 10 08 00 00 00 00 00 00 00 00\" "
         "paged=\"no\">D</config></config_list><curconfig>D</curconfig></tape_drive>"
         "</tapedrive_list></user_table>\n";
}

TEST_F(TapeStreams, FixedBlocksCarryHeaderAndDataInDriveBlocks) {
  one_drive();
  user_drive(tables_, "Fixed", 512, "qfa");
  const auto data = pattern(40000, 6);
  auto w = open("Fixed", "w");
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(write_all(*w, data), stream_ok);
  ASSERT_EQ(close(w), 0);
  // The header is one drive block and each 32768-byte data block is 64 of them, so 129 records
  // come before the filemark. At 520 image bytes each they end at 67080.
  const std::string dump = mtdump(drive_tape());
  // Header, two data blocks of 64 drive blocks each, filemark, trailer, filemark.
  EXPECT_NE(dump.find("record 129, length = 512 (0x200)\nObj 130, position 67080, end of tape file 1"),
            std::string::npos) << dump;
  EXPECT_EQ(dump.find("length = 32768"), std::string::npos);
  auto rd = open("Fixed", "r");
  ASSERT_NE(rd, nullptr);
  const auto back = read_all(*rd);
  ASSERT_EQ(back.size(), 2u * tape_block_bytes);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
  // Offset 33000 is byte 232 of the second data block. After `read_all` the stream stands at the
  // set's end, so this goes backwards, which works with the table's "qfa" option.
  ASSERT_EQ(rd->seek(33000), seek_ok);  // behind: located by drive blocks
  uint8_t b[4];
  uint32_t n = 0;
  ASSERT_EQ(rd->read(b, sizeof b, &n, false), stream_ok);
  EXPECT_TRUE(std::equal(b, b + 4, data.begin() + 33000));
}

// A 32768-byte data block is not a whole number of 24576-byte drive blocks, so preparing for
// writing fails before anything is written.
TEST_F(TapeStreams, BlockSizesThatDoNotDivideDataBlocksAreRefusedForWriting) {
  one_drive();
  user_drive(tables_, "Odd", 24576, "");
  int result = 0;
  EXPECT_EQ(open("Odd", "w", true, &result), nullptr);
  EXPECT_EQ(result, prepare_writing_failed);
}

TEST_F(TapeStreams, SeekBackwardsByLocate) {
  one_drive();
  user_drive(tables_, "Locating", 0, "qfa");
  const auto data = pattern(400000, 5);
  // Two sets are written so that the one read below does not start at the beginning of the tape;
  // offsets must still count from the start of its own data.
  for (int i = 0; i < 2; ++i) {
    auto w = open(i ? "Locating\t\tappend" : "Locating", "w");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(write_all(*w, data), stream_ok);
    ASSERT_EQ(close(w), 0);
  }
  auto rd = open("Locating", "r2");
  ASSERT_NE(rd, nullptr);
  // Reading to the end first makes the seek to 100 a backward one. The next two go forward again,
  // to byte 5 of the fourth block and into the thirteenth and last, where 8 bytes from 399990
  // still lie within the 400000 written.
  read_all(*rd);
  for (uint64_t offset : {uint64_t(100), uint64_t(32768 * 3 + 5), uint64_t(399990)}) {
    ASSERT_EQ(rd->seek(offset), seek_ok) << offset;
    uint8_t b[8];
    uint32_t n = 0;
    ASSERT_EQ(rd->read(b, sizeof b, &n, false), stream_ok);
    EXPECT_TRUE(std::equal(b, b + 8, data.begin() + int64_t(offset))) << offset;
  }
}

}  // namespace
}  // namespace qr::test
