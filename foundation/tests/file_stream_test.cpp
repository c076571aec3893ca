#include "foundation/file_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fs/tests/drive_fixture.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr {
namespace {

using qr::testing::read_file;
using FileStream = fs::DriveFixture;

TEST_F(FileStream, ClosingDropsWhatWasNotFlushed) {
  file_stream s(512);
  ASSERT_EQ(s.open(u"D:\\s.bin", "wb"), 0);
  std::string data(1300, 'q');
  s.write(data.data(), data.size());
  EXPECT_EQ(s.close(), 0);
  EXPECT_EQ(read_file(d_ + "/s.bin"), std::string(1024, 'q'));  // the last 276 bytes are lost

  ASSERT_EQ(s.open(u"D:\\s.bin", "rb"), 0);
  char buffer[2000];
  EXPECT_EQ(s.read(buffer, sizeof buffer), 1024u);
  EXPECT_EQ(s.open(u"D:\\missing\\x.bin", "rb"), -1);
  EXPECT_EQ(s.file(), nullptr);
  EXPECT_EQ(s.read(buffer, sizeof buffer), 0u);  // no file: nothing to read
  EXPECT_EQ(s.write(buffer, 600), 600u);
  s.flush();  // and nowhere to write
}

}  // namespace
}  // namespace qr
