#include "foundation/file_stamp.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/dir_scan.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/file_status.h"
#include "platform/fs/tests/drive_fixture.h"

namespace qr {
namespace {

using fs::attr_archive, fs::attr_directory, fs::attr_hidden, fs::attr_normal,
    fs::attr_read_only, fs::attr_system, fs::get_file_attributes, fs::ok;

constexpr file_time created_at = 0x01C0000000000000ull + 7;
constexpr file_time accessed_at = 0x01C1000000000000ull + 70;
constexpr file_time written_at = 0x01C2000000000000ull + 700;

class FileStamp : public fs::DriveFixture {
 protected:
  static file_info scanned(const char16_t* path) {
    dir_scan scan;
    EXPECT_EQ(scan.first(path), 0);
    return scan.info();
  }
  static void expect_times(const char16_t* path) {
    const file_info now = scanned(path);
    EXPECT_EQ(stamp_file_time(now.created), created_at);
    EXPECT_EQ(stamp_file_time(now.accessed), accessed_at);
    EXPECT_EQ(stamp_file_time(now.modified), written_at);
  }
};

TEST_F(FileStamp, ArchiveRuleAndTimesForEachMode) {
  struct Case {
    const char* what;
    uint32_t on_disk;      // before the record is taken (0: a fresh file, archive set)
    uint32_t disk_later;   // changed after the record was taken (0: unchanged)
    int record_or;         // added to the record's attributes
    int record_and_not;    // removed from them
    int mode;
    const char* handle;    // mode of an open handle, or null
    uint32_t disk_after;
    uint32_t record_after;
  };
  const Case cases[] = {
      {"backup of an archived file", 0, 0, 0, 0, stamp_clear_archive, "rb",
       attr_normal, 0},
      {"backup of a read-only archived file", attr_read_only | attr_archive, 0, 0, 0,
       stamp_clear_archive, "rb", attr_read_only, attr_read_only},
      {"backup of a file without the bit writes no attributes", attr_hidden,
       attr_hidden | attr_system, 0, 0, stamp_clear_archive, "rb", attr_hidden | attr_system,
       attr_hidden},
      {"restore with a handle sets the bit", 0, 0, attr_hidden | attr_read_only, attr_archive,
       stamp_write_attributes | stamp_set_archive, "wb",
       attr_hidden | attr_read_only | attr_archive, attr_hidden | attr_read_only | attr_archive},
      {"always write, no handle: the record as it is", 0, 0, attr_hidden | attr_system,
       attr_archive, stamp_write_attributes, nullptr, attr_hidden | attr_system,
       attr_hidden | attr_system},
      {"set the bit without a handle writes the record unchanged", attr_archive, 0, attr_system,
       attr_archive, stamp_set_archive, nullptr, attr_system, attr_system},
      {"clear the bit without a handle writes the record unchanged", attr_hidden, attr_hidden, attr_archive,
       0, stamp_clear_archive, nullptr, attr_hidden | attr_archive, attr_hidden | attr_archive},
      {"mode 0 only puts the times back", attr_hidden, attr_system, 0, 0, 0, "rb", attr_system,
       attr_hidden},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(d_ + "/f.txt", "content");
    if (c.on_disk) {
      ASSERT_EQ(fs::set_file_attributes(u"D:\\f.txt", c.on_disk), ok);
    }
    file_info record = scanned(u"D:\\f.txt");
    record.attributes = (record.attributes | uint32_t(c.record_or)) & ~uint32_t(c.record_and_not);
    set_stamp(record.created, created_at);
    set_stamp(record.accessed, accessed_at);
    set_stamp(record.modified, written_at);
    if (c.disk_later) {
      ASSERT_EQ(fs::set_file_attributes(u"D:\\f.txt", c.disk_later), ok);
    }

    file_handle handle;
    if (c.handle) {
      ASSERT_EQ(handle.open(u"D:\\f.txt", c.handle), 0);
      char buffer[4];
      if (c.handle[0] == 'w') handle.write("restored", 1, 8);
      else handle.read(buffer, 1, 4);  // a read moves the access time
    }
    EXPECT_EQ(apply_file_stamp(c.handle ? &handle : nullptr, u"D:\\f.txt", record, c.mode), 0);
    EXPECT_FALSE(handle.is_open());
    EXPECT_EQ(get_file_attributes(u"D:\\f.txt"), c.disk_after);
    EXPECT_EQ(record.attributes & ~uint32_t(attr_normal), c.record_after);
    expect_times(u"D:\\f.txt");
    ASSERT_EQ(fs::set_file_attributes(u"D:\\f.txt", attr_normal), ok);
  }
}

TEST_F(FileStamp, AReadOnlyFileGetsItsTimesAndStaysReadOnly) {
  write(d_ + "/ro.txt", "x");
  ASSERT_EQ(fs::set_file_attributes(u"D:\\ro.txt", attr_read_only), ok);
  file_info record = scanned(u"D:\\ro.txt");
  set_stamp(record.created, created_at);
  set_stamp(record.accessed, accessed_at);
  set_stamp(record.modified, written_at);
  EXPECT_EQ(set_file_times(nullptr, u"D:\\ro.txt", record, false), 0);
  expect_times(u"D:\\ro.txt");
  EXPECT_EQ(get_file_attributes(u"D:\\ro.txt"), uint32_t(attr_read_only));
  file_handle probe;
  EXPECT_EQ(probe.open(u"D:\\ro.txt", "w"), -1);
}

TEST_F(FileStamp, AttributesAreWrittenOnlyWhenTheyDiffer) {
  write(d_ + "/a.txt", "x");
  EXPECT_EQ(set_file_attributes(u"D:\\a.txt", 0), 0);  // 0 means normal
  EXPECT_EQ(get_file_attributes(u"D:\\a.txt"), uint32_t(attr_normal));
  EXPECT_EQ(set_file_attributes(u"D:\\a.txt", attr_hidden | attr_directory), 0);
  EXPECT_EQ(get_file_attributes(u"D:\\a.txt"), uint32_t(attr_hidden));
  EXPECT_EQ(set_file_attributes(u"D:\\gone.txt", uint32_t(attr_hidden)), -1);
  file_info record(u"gone.txt");
  set_stamp(record.modified, written_at);
  EXPECT_EQ(set_file_times(nullptr, u"D:\\gone.txt", record, false), -1);
  EXPECT_EQ(apply_file_stamp(nullptr, u"D:\\gone.txt", record, stamp_write_attributes), 0);
}

}  // namespace
}  // namespace qr
