// The readers of other formats fed by the tape stream: the format detector on tapes the
// stream wrote and on an archive tape.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "devices/legacy/format_detector.h"
#include "devices/legacy/legacy_codes.h"
#include "devices/tape/foreign/foreign_tape_stream.h"
#include "devices/tape/foreign/stream_block_source.h"
#include "devices/tape/tape_api.h"
#include "devices/tape/tests/tape_fixture.h"
#include "foundation/path_roots.h"
#include "platform/scsi/simh_tape.h"

namespace qr::test {
namespace {

TEST_F(TapeStreams, DetectorReadsTheStreamsTape) {
  one_drive();
  {
    auto w = open("", "w");
    ASSERT_NE(w, nullptr);
    const auto r = record(0x5150, "Probed");
    ASSERT_EQ(w->write_set_header(r.data(), r.size()), stream_ok);
    ASSERT_EQ(write_all(*w, pattern(70000, 1)), stream_ok);
    ASSERT_EQ(close(w), 0);
  }
  auto s = open("", "i");
  ASSERT_NE(s, nullptr);
  stream_block_source source(*s);
  uint8_t header[set_header_size] = {};
  legacy::header_out out{header, sizeof header, 0};
  const auto found = legacy::detect_format(source, {}, out);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->format, legacy::format_current);
  ASSERT_GE(out.length, 192u);
  const tape_set_header h = tape_set_header::from_block(header, out.length);
  EXPECT_EQ(h.set_name(), "Probed");
  EXPECT_EQ(h.set_id(), 0x5150u);
}

// A ustar archive of one file "hello.txt" holding "hello", in one 10240-byte record.
std::vector<uint8_t> hello_archive() {
  std::vector<uint8_t> block(10240, 0);
  const char name[] = "hello.txt";
  std::memcpy(block.data(), name, sizeof name);
  std::memcpy(block.data() + 100, "0000644", 8);
  std::memcpy(block.data() + 108, "0000000", 8);
  std::memcpy(block.data() + 116, "0000000", 8);
  std::memcpy(block.data() + 124, "00000000005", 12);
  std::memcpy(block.data() + 136, "00000000000", 12);
  block[156] = '0';
  std::memcpy(block.data() + 257, "ustar", 6);
  std::memcpy(block.data() + 263, "00", 2);
  std::memset(block.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (int i = 0; i < 512; ++i) sum += block[size_t(i)];
  std::snprintf(reinterpret_cast<char*>(block.data() + 148), 8, "%06o", sum);
  std::memcpy(block.data() + 512, "hello", 5);
  return block;
}

void write_archive_tape(const std::string& image) {
  const std::vector<uint8_t> block = hello_archive();
  scsi::simh_tape t(image, false);
  ASSERT_TRUE(t.write_record(0, block));
  ASSERT_TRUE(t.write_filemark(scsi::simh_record_size(uint32_t(block.size()))));
}

TEST_F(TapeStreams, DetectorFindsAnArchiveOnTheDrive) {
  one_drive();
  write_archive_tape(drive_tape());
  {
    auto s = open("", "i");
    ASSERT_NE(s, nullptr);
    stream_block_source source(*s);
    legacy::header_out out;
    const auto found = legacy::detect_format(source, {}, out);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->format, legacy::format_tar);
    EXPECT_STREQ(found->item_name, "hello.txt");
  }
  // The stream that reads other formats, registered with the API, delivers the archive as
  // its item stream.
  set_tape_stream_maker(make_foreign_tape_stream);
  tape_handle h = TapeOpen("", "r");
  set_tape_stream_maker(nullptr);
  ASSERT_NE(h, nullptr);
  auto& s = static_cast<foreign_tape_stream&>(*h);
  EXPECT_EQ(s.format(), legacy::format_tar);
  EXPECT_EQ(s.status() & (status_archive | status_legacy), status_archive | status_legacy);
  int last = 0;
  const auto items = read_all(s, &last);
  EXPECT_EQ(last, stream_end) << items.size();
  ASSERT_GE(items.size(), 384u + 5);
  EXPECT_EQ(std::string(items.begin() + 384, items.begin() + 389), "hello");
  EXPECT_EQ(TapeClose(h, false), 0);
}

// Before a tape is written over from its start, what it holds decides who may: the stream
// that reads other formats tells a blank tape from one holding an archive or a set of ours.
TEST_F(TapeStreams, TheForeignStreamTellsABlankTapeFromOneHoldingData) {
  one_drive();
  struct tape_case {
    const char* name;
    void (*write)(const std::string& image);
    uint32_t flags;  // of status_blank, status_current_set and status_archive
  };
  const tape_case cases[] = {
      {"blank", [](const std::string&) {}, status_blank},
      {"an archive", write_archive_tape, status_archive},
      {"blank again", [](const std::string&) {}, status_blank},
  };
  for (const tape_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(drive_tape(), std::ios::trunc).flush();
    c.write(drive_tape());
    set_tape_stream_maker(make_foreign_tape_stream);
    tape_handle h = TapeOpen("", "i");
    set_tape_stream_maker(nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->refresh_status() & (status_blank | status_current_set | status_archive), c.flags);
    EXPECT_EQ(TapeClose(h, false), 0);
  }
}

// The parameter file's "threading" decides whether the archive reader reads ahead on the
// drive's own thread; the archive reads the same either way.
TEST_F(TapeStreams, TheArchiveReaderTakesItsThreadingFromTheParameterFile) {
  one_drive();
  write_archive_tape(drive_tape());
  // "~x/param.ini" is the parameter file: the program folder is drive C: here.
  const unistr kept = root_value(root_slot::program);
  set_root(unistr("~x/"), unistr("C:\\"));
  const struct {
    const char* file;  // null: no parameter file
    bool worker;
  } cases[] = {{nullptr, true}, {"[Regparm]\nthreading=0\n", false}, {"[Regparm]\nthreading=1\n", true}};
  set_tape_stream_maker(make_foreign_tape_stream);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    std::remove((tables_ + "/param.ini").c_str());
    if (c.file) std::ofstream(tables_ + "/param.ini") << c.file;
    ::chmod((tables_ + "/param.ini").c_str(), 0644);  // written by its owner alone, or unread
    tape_handle h = TapeOpen("", "r");
    ASSERT_NE(h, nullptr);
    auto& s = static_cast<foreign_tape_stream&>(*h);
    EXPECT_EQ(s.drive().worker_running(), c.worker);
    int last = 0;
    const auto items = read_all(s, &last);
    EXPECT_EQ(last, stream_end);
    ASSERT_GE(items.size(), 384u + 5);
    EXPECT_EQ(std::string(items.begin() + 384, items.begin() + 389), "hello");
    EXPECT_EQ(TapeClose(h, false), 0);
  }
  set_tape_stream_maker(nullptr);
  std::remove((tables_ + "/param.ini").c_str());
  set_root(unistr("~x/"), kept);
}

}  // namespace
}  // namespace qr::test
