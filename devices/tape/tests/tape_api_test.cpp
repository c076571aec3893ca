// The tape API's roads: write and read a set through handles, the header and status
// requests, the drive list and the debug settings.
#include <cstdlib>
#include <cstring>

#include "devices/tape/tape_api.h"
#include "devices/tape/tests/tape_fixture.h"

namespace qr::test {
namespace {

// The stages share `h`, `out`, `len` and `count` and run in tape order: the blank tape must be
// looked at before the write, and the read stage compares against the header and data that the
// write stage left behind.
TEST_F(TapeStreams, WriteAndReadRoadsThroughHandles) {
  one_drive();
  tape_handle h = TapeOpen("", "i");
  ASSERT_NE(h, nullptr);
  uint8_t out[200] = {};
  // `len` goes in as the room in `out` and comes back as the bytes filled, so it has to be set
  // again before each request.
  uint32_t len = sizeof out;
  EXPECT_EQ(TapeIoctl(h, ioctl_medium_header, nullptr, 0, out, &len), 1);  // blank tape
  EXPECT_EQ(TapeClose(h, false), 0);

  h = TapeOpen("", "w");
  ASSERT_NE(h, nullptr);
  const auto r = record(0xBEEF, "Through the API");
  // One byte short of the 148-byte record is refused without using up the header: the full-size
  // request that follows still succeeds, although a stream takes only one "Begin set" header.
  EXPECT_EQ(TapeIoctl(h, ioctl_write_header, r.data(), 147, nullptr, nullptr), ioctl_bad_argument);
  ASSERT_EQ(TapeIoctl(h, ioctl_write_header, r.data(), uint32_t(r.size()), nullptr, nullptr), 0);
  const auto data = pattern(5000, 2);
  uint32_t count = 0;
  ASSERT_EQ(TapeWrite(h, data.data(), uint32_t(data.size()), &count), 0);
  EXPECT_EQ(count, 5000u);
  EXPECT_EQ(TapeTell(h), 5000);
  ASSERT_EQ(TapeClose(h, false), 0);

  h = TapeOpen("", "r");
  ASSERT_NE(h, nullptr);
  len = 147;
  EXPECT_EQ(TapeIoctl(h, ioctl_medium_header, nullptr, 0, out, &len), ioctl_bad_argument);
  len = 148;
  ASSERT_EQ(TapeIoctl(h, ioctl_medium_header, nullptr, 0, out, &len), 0);
  EXPECT_EQ(len, 148u);
  EXPECT_EQ(std::memcmp(out, r.data(), 148), 0);
  len = sizeof out;
  ASSERT_EQ(TapeIoctl(h, ioctl_written_header, nullptr, 0, out, &len), 0);
  EXPECT_EQ(tape_set_record::from_bytes(out, len).set_name, "Through the API");
  tape_status st{};
  len = sizeof st;
  ASSERT_EQ(TapeIoctl(h, ioctl_status, nullptr, 0, &st, &len), 0);
  EXPECT_EQ(st.flags & (status_current_set | status_ready), status_current_set | status_ready);
  // A read hands over whole tape blocks: the 5000 bytes fill one block of 32768, which is what
  // fits in the 40000 offered. Only the first 5000 bytes are compared.
  std::vector<uint8_t> back(40000);
  ASSERT_EQ(TapeRead(h, back.data(), uint32_t(back.size()), &count), 0);
  EXPECT_EQ(count, 32768u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
  EXPECT_EQ(TapeRead(h, back.data(), uint32_t(back.size()), &count), stream_end);
  // The status repeats the result of the read just before it, so no other read may come between
  // the two.
  len = sizeof st;
  ASSERT_EQ(TapeIoctl(h, ioctl_status, nullptr, 0, &st, &len), 0);
  EXPECT_EQ(st.last_result, stream_end);
  EXPECT_EQ(TapeIoctl(h, 99, nullptr, 0, nullptr, nullptr), 0);
  // A key: its length field may not reach past the input.
  uint8_t key[24] = {};
  // The length counts the bytes after its own four: 4 + 20 fills the 24 exactly, while 21 would
  // need 25.
  put_le32(key, 20);
  EXPECT_EQ(TapeIoctl(h, ioctl_key, key, sizeof key, nullptr, nullptr), 0);
  put_le32(key, 21);
  EXPECT_EQ(TapeIoctl(h, ioctl_key, key, sizeof key, nullptr, nullptr), ioctl_bad_argument);
  EXPECT_EQ(TapeIoctl(h, ioctl_key, key, 19, nullptr, nullptr), ioctl_bad_argument);
  EXPECT_EQ(TapeClose(h, false), 0);

  // A reserved handle outlives its close.
  h = TapeReserve("");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(TapeClose(h, false), 1);
  EXPECT_EQ(TapeRelease(h), 0);
  EXPECT_EQ(TapeOpen("No such drive", "r"), nullptr);
  EXPECT_EQ(TapeOpen("", "x"), nullptr);
}

TEST_F(TapeStreams, DriveListNamesDrivesAndChangers) {
  drive_and_changer(3);
  char** list = TapeListDrives();
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list[0], nullptr);
  // The bracketed address is the drive's 0:3:0. The changer at LUN 1 gets no entry of its own but
  // turns the drive's type into "autotape".
  EXPECT_EQ(std::string(list[0]), "Local/QUORLITH[00.03.00]\tQUORLITH\tTape\tautotape\t3\t1\t0\t0\t0");
  EXPECT_EQ(list[1], nullptr);
  // The caller owns both the strings and the array, which ends with a null pointer.
  for (char** p = list; *p; ++p) std::free(*p);
  std::free(list);

  one_drive();
  list = TapeListDrives();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(std::string(list[0]), "Local/QUORLITH[00.00.00]\tQUORLITH\tTape\ttape\t\t\t0\t1\t0");
  std::free(list[0]);
  std::free(list);

  // Without devices the result is null, not an empty list.
  configure({});
  EXPECT_EQ(TapeListDrives(), nullptr);
}

TEST_F(TapeStreams, DebugSettingsChooseTheTarget) {
  const std::string file = root_.make("log") + "/tape.log";
  tape_debug_settings d{1, file.c_str(), nullptr};
  // Debug settings need no handle, but a size below that of the struct is refused.
  EXPECT_EQ(TapeIoctl(nullptr, ioctl_debug, &d, 12, nullptr, nullptr), ioctl_bad_argument);
  ASSERT_EQ(TapeIoctl(nullptr, ioctl_debug, &d, sizeof d, nullptr, nullptr), 0);
  tape_log(1, "line %d", 1);
  tape_log(2, "too detailed");
  d.level = 0;
  ASSERT_EQ(TapeIoctl(nullptr, ioctl_debug, &d, sizeof d, nullptr, nullptr), 0);
  tape_log(1, "not logged");
  // At level 1 the level 2 line is dropped, and level 0 silences level 1 too, which leaves one
  // line.
  EXPECT_EQ(qr::testing::read_file(file), "line 1\n");
}

}  // namespace
}  // namespace qr::test
