#include "foundation/dir_scan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/fs/file_attributes.h"
#include "platform/fs/file_status.h"
#include "platform/fs/file_times.h"
#include "platform/fs/tests/drive_fixture.h"

namespace qr {
namespace {

// Times with a fraction finer than a millisecond, which must come through exactly.
constexpr file_time created_at = 0x01D5000000000001ull + 1234567;
constexpr file_time accessed_at = 0x01D6000000000000ull + 9876543;
constexpr file_time written_at = 0x01D7000000000000ull + 1111111;

class DirScan : public fs::DriveFixture {
 protected:
  // D:\tree with a plain file, a hidden read-only file, a folder and a sparse file.
  void SetUp() override {
    DriveFixture::SetUp();
    root_.make("d/tree/Folder");
    write(d_ + "/tree/b.txt", "0123456789");
    write(d_ + "/tree/A.TXT", "abc");
    ASSERT_EQ(fs::set_file_times(u"D:\\tree\\b.txt", created_at, accessed_at, written_at), fs::ok);
    ASSERT_EQ(fs::set_file_attributes(u"D:\\tree\\A.TXT", fs::attr_hidden | fs::attr_read_only),
              fs::ok);
    std::ofstream(d_ + "/tree/sparse.bin").close();
    ASSERT_EQ(::truncate((d_ + "/tree/sparse.bin").c_str(), 64 << 20), 0);
  }

  std::vector<std::u16string> names(const char16_t* pattern) {
    std::vector<std::u16string> found;
    dir_scan scan;
    for (int r = scan.first(pattern); r == 0; r = scan.next())
      found.emplace_back(scan.info().name_view());
    EXPECT_EQ(scan.next(), -1);  // the end stays the end
    return found;
  }
};

TEST_F(DirScan, ListsThePatternSortedWithDotsFirst) {
  using v = std::vector<std::u16string>;
  EXPECT_EQ(names(u"D:\\tree\\*"), (v{u".", u"..", u"A.TXT", u"b.txt", u"Folder", u"sparse.bin"}));
  EXPECT_EQ(names(u"D:\\tree\\*.txt"), (v{u"A.TXT", u"b.txt"}));
  EXPECT_EQ(names(u"D:/tree/?.TXT"), (v{u"A.TXT", u"b.txt"}));
  EXPECT_EQ(names(u"D:\\tree\\b.txt"), (v{u"b.txt"}));
  EXPECT_EQ(names(u"D:\\tree\\none*"), v{});
  EXPECT_EQ(names(u"D:\\missing\\*"), v{});
  EXPECT_EQ(names(u"Q:\\*"), v{});
}

TEST_F(DirScan, FillsAttributesTimesAndSizes) {
  dir_scan scan;
  ASSERT_EQ(scan.first(u"D:\\tree\\b.txt"), 0);
  const file_info& b = scan.info();
  EXPECT_EQ(b.name_view(), u"b.txt");
  EXPECT_EQ(b.short_name[0], u'\0');
  EXPECT_EQ(b.attributes, uint32_t(fs::attr_archive));
  EXPECT_EQ(stamp_file_time(b.created), created_at);
  EXPECT_EQ(stamp_file_time(b.accessed), accessed_at);
  EXPECT_EQ(stamp_file_time(b.modified), written_at);
  EXPECT_FALSE(b.archived.is_set());
  EXPECT_EQ(b.size, bigint(uint32_t(10)));
  EXPECT_EQ(b.compressed_size, b.size);
  EXPECT_EQ(b.acl_size, 0u);

  ASSERT_EQ(scan.first(u"D:\\tree\\A.TXT"), 0);
  EXPECT_EQ(scan.info().attributes, uint32_t(fs::attr_hidden | fs::attr_read_only));

  ASSERT_EQ(scan.first(u"D:\\tree\\Folder"), 0);
  EXPECT_EQ(scan.info().attributes & fs::attr_directory, uint32_t(fs::attr_directory));
  EXPECT_EQ(scan.info().size, bigint_zero);
}

TEST_F(DirScan, ASparseFileTakesLessOnDiskThanItsSize) {
  dir_scan scan;
  ASSERT_EQ(scan.first(u"D:\\tree\\sparse.bin"), 0);
  const file_info& info = scan.info();
  EXPECT_EQ(info.attributes & fs::attr_sparse, uint32_t(fs::attr_sparse));
  EXPECT_EQ(info.size, bigint(uint32_t(64 << 20)));
  EXPECT_TRUE(bigint_less(info.compressed_size, info.size));
  EXPECT_EQ(compressed_size(info, unistr(u"D:\\tree")), info.compressed_size);

  // A record of a plain file, or of a file that cannot be found, keeps its recorded size.
  file_info plain(u"b.txt");
  plain.size = bigint(uint32_t(10));
  EXPECT_EQ(compressed_size(plain, unistr(u"D:\\tree")), plain.size);
  file_info gone(u"gone.bin");
  gone.attributes = fs::attr_sparse;
  gone.size = bigint(uint32_t(99));
  EXPECT_EQ(compressed_size(gone, unistr(u"D:\\tree")), gone.size);
}

TEST_F(DirScan, FileExistsFindsFilesAndFolders) {
  EXPECT_EQ(file_exists(u"D:\\tree"), 1);
  EXPECT_EQ(file_exists(u"D:\\tree\\Folder"), 1);
  EXPECT_EQ(file_exists(u"D:\\tree\\b.txt"), 1);
  EXPECT_EQ(file_exists(u"D:\\tree\\B.TXT"), 0);  // names keep their case on this system
  EXPECT_EQ(file_exists(u"D:\\tree\\*.bin"), 1);
  EXPECT_EQ(file_exists(u"D:\\tree\\c.txt"), 0);
  EXPECT_EQ(file_exists(u""), 0);
}

TEST(FileInfo, NamesAreCutToTheirFieldsAndEverythingClears) {
  file_info info(std::u16string(300, u'n').c_str());
  EXPECT_EQ(info.name_view(), std::u16string(259, u'n'));
  std::u16string pair(258, u'x');
  pair += u"\U0001F600";  // a surrogate pair that would straddle the end
  info.set_name(pair);
  EXPECT_EQ(info.name_view(), std::u16string(258, u'x'));
  info.set_short_name(u"LONGNAME.TXT~1");
  EXPECT_EQ(std::u16string_view(info.short_name), u"LONGNAME.TXT~");

  info.attributes = fs::attr_hidden;
  info.set_archive(true);
  EXPECT_EQ(info.attributes, uint32_t(fs::attr_hidden | fs::attr_archive));
  info.set_archive(false);
  EXPECT_EQ(info.attributes, uint32_t(fs::attr_hidden));
  set_stamp(info.modified, written_at);
  info.size = bigint(uint64_t(1) << 40);
  info.acl_size = 96;
  info.clear();
  EXPECT_EQ(info.name_view(), u"");
  EXPECT_FALSE(info.modified.is_set());
  EXPECT_EQ(info.size, bigint_zero);
  EXPECT_EQ(info.attributes, 0u);
  EXPECT_EQ(info.acl_size, 0u);
}

TEST(FileInfo, StampsKeepFileTimesToTheTick) {
  for (file_time t : {written_at, file_time_from_unix(0, 0), file_time_from_unix(1, 100),
                      file_time_from_unix(-86400 * 365, 999'999'900)}) {
    datetime stamp;
    set_stamp(stamp, t);
    EXPECT_TRUE(stamp.is_set());
    EXPECT_EQ(stamp_file_time(stamp), t);
  }
  datetime none;
  set_stamp(none, 0);
  EXPECT_FALSE(none.is_set());
  EXPECT_EQ(stamp_file_time(none), 0u);
}

}  // namespace
}  // namespace qr
