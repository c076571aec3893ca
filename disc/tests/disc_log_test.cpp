// The trace file: its line formats, writes while closed, and reopening.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "disc/disc_log_file.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::disc {
namespace {

// A file that cannot be opened yields an empty string, so a missing log shows up as a mismatch.
std::string contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DiscLog, LineFormats) {
  qr::testing::temp_folder root;
  DiscLogFile log;
  log.WriteLine("before open");  // goes nowhere, and does not fail
  const std::string path = root.path() + "/disc.log";
  ASSERT_TRUE(log.Open(path));
  uint8_t bytes[20];
  for (int i = 0; i < 20; ++i) bytes[i] = uint8_t(i + 1);
  // Twenty bytes show the wrapping: two rows of nine and a rest of two, in hex without leading
  // zeros.
  log.WriteHex("Sense Data: ", bytes, 20);
  log.WriteUnsigned("Thread #: ", 42);
  log.WriteInt("Value", -3);
  log.WriteReal("Speed", 1.5);
  log.WriteLine(kDashLine);
  log.Close();
  // Must leave no trace in the file, which is read after this call.
  log.WriteLine("after close");
  EXPECT_EQ(contents(path),
            "Sense Data: \n"
            " 0x1 0x2 0x3 0x4 0x5 0x6 0x7 0x8 0x9\n"
            " 0xa 0xb 0xc 0xd 0xe 0xf 0x10 0x11 0x12\n"
            " 0x13 0x14\n"
            "Thread #:   42\n"
            "Value  -3\n"
            "Speed  1.500000\n" +
                std::string(55, '-') + "\n");
}

TEST(DiscLog, OpeningASecondPathClosesTheFirst) {
  qr::testing::temp_folder root;
  DiscLogFile log;
  ASSERT_TRUE(log.Open(root.path() + "/one.log"));
  log.WriteLine("one");
  ASSERT_TRUE(log.Open(root.path() + "/two.log"));
  log.WriteLine("two");
  EXPECT_EQ(contents(root.path() + "/one.log"), "one\n");
  // The second log is still open when it is read, so a line must have reached the file without
  // waiting for Close.
  EXPECT_EQ(contents(root.path() + "/two.log"), "two\n");
  EXPECT_FALSE(log.Open(root.path() + "/missing/three.log"));
  // Writing after a failed Open has to be harmless.
  log.WriteLine("nowhere");
}

}  // namespace
}  // namespace qr::disc
