#include "foundation/locked_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/fs/pending_renames.h"
#include "platform/fs/tests/drive_fixture.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr {
namespace {

using qr::testing::read_file;

class LockedFile : public fs::DriveFixture {
 protected:
  void SetUp() override {
    DriveFixture::SetUp();
    ::setenv("QR_HOME", root_.make("c/program").c_str(), 1);
    root_.make("c/dir");
  }
  void TearDown() override {
    ::unsetenv("QR_HOME");
    DriveFixture::TearDown();
  }
  std::string pending() { return read_file(fs::pending_renames_path()); }
};

TEST_F(LockedFile, WritesASubstituteAndRecordsTheReplacement) {
  write(c_ + "/dir/file.dll", "in use");
  write(c_ + "/dir/file.dl0", "earlier substitute");
  file_handle handle;
  unistr target(u"c:\\dir\\file.dll");
  ASSERT_EQ(replace_locked_file(handle, target, "wb"), 0);
  EXPECT_EQ(target, u"c:\\dir\\file.dl1");
  ASSERT_TRUE(handle.is_open());
  handle.write("new", 1, 3);
  handle.close();
  EXPECT_EQ(read_file(c_ + "/dir/file.dl1"), "new");
  EXPECT_EQ(read_file(c_ + "/dir/file.dll"), "in use");
  EXPECT_EQ(pending(), c_ + "/dir/file.dl1" + '\0' + c_ + "/dir/file.dll" + '\0');

  EXPECT_EQ(fs::apply_pending_renames(), 0);  // what the service does when it starts
  EXPECT_EQ(read_file(c_ + "/dir/file.dll"), "new");
}

TEST_F(LockedFile, SubstituteNamesPassOverTrailingDotsAndEndInDollar) {
  EXPECT_EQ(substitute_name(unistr(u"C:\\dir\\name..")), u"C:\\dir\\nam0..");
  EXPECT_EQ(substitute_name(unistr(u"...")), u"");
  EXPECT_EQ(substitute_name(unistr(u"C:\\dir\\")), u"");
  for (char16_t c : std::u16string_view(substitute_characters))
    write(c_ + "/dir/x" + char(c), "");
  EXPECT_EQ(substitute_name(unistr(u"C:\\dir\\xx")), u"C:\\dir\\x$");
}

TEST_F(LockedFile, NothingIsRecordedWhenTheSubstituteCannotBeOpened) {
  file_handle handle;
  unistr target(u"C:\\missing\\file.dll");
  EXPECT_EQ(replace_locked_file(handle, target, "wb"), -1);
  EXPECT_EQ(target, u"C:\\missing\\file.dll");
  EXPECT_FALSE(handle.is_open());
  unistr dots(u"..");
  EXPECT_EQ(replace_locked_file(handle, dots, "wb"), -1);
  EXPECT_EQ(pending(), "");
}

}  // namespace
}  // namespace qr
