// tar and cpio archives made by the outside archivers, read from tape as the item stream and
// compared with the archivers' own listings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "devices/legacy/archive_header.h"
#include "devices/legacy/archive_item_stream.h"
#include "devices/legacy/archive_reader.h"
#include "devices/legacy/foreign_tape_reader.h"
#include "devices/legacy/format_detector.h"
#include "devices/legacy/legacy_codes.h"
#include "devices/legacy/tests/archive_fixtures.h"
#include "devices/legacy/tests/fixture_tools.h"
#include "devices/legacy/tests/tape_image_source.h"
#include "foundation/datetime.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::legacy {
namespace {

using testing::archive_fixture;
using testing::tape_image_source;

// The columns that tar and cpio listings share. Times are not kept, so the tests take them from
// the files on disk.
struct listed_item {
  std::string mode;  // "drwxr-xr-x"
  uint32_t uid = 0, gid = 0;
  uint64_t size = 0;
  std::string name;
};

// tar -tv --numeric-owner: mode uid/gid size date time name. cpio -itv -n: mode links uid gid
// size month day time-or-year name.
std::vector<listed_item> parse_listing(const std::string& text, bool cpio) {
  // Fields are split at white space, so this works only for names without spaces, like those of
  // the fixture tree. Trailing slashes are removed because tar lists a directory as "tree/sub/"
  // and cpio as "tree/sub".
  std::vector<listed_item> items;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    listed_item item;
    std::string skip;
    if (cpio) {
      in >> item.mode >> skip >> item.uid >> item.gid >> item.size >> skip >> skip >> skip;
    } else {
      char slash;
      in >> item.mode >> item.uid >> slash >> item.gid >> item.size >> skip >> skip;
    }
    in >> item.name;
    while (item.name.size() > 1 && item.name.back() == '/') item.name.pop_back();
    items.push_back(item);
  }
  return items;
}

// Turns three mode letters starting at `at` into an octal digit. For "-rw-r-----", positions 1, 4
// and 7 give '6', '4' and '0'. Any letter other than r, w or x in its place counts as 0.
char digit(const std::string& mode, size_t at) {
  return char('0' + (mode[at] == 'r' ? 4 : 0) + (mode[at + 1] == 'w' ? 2 : 0) +
              (mode[at + 2] == 'x' ? 1 : 0));
}

class Archives : public ::testing::Test {
 protected:
  // dir must be declared before maker, whose constructor builds the tree in dir's path.
  qr::testing::temp_folder dir;
  testing::archive_maker maker{dir.path()};
};

// A case pairs the archive put on tape with the format that detection must report for it.
struct archive_case {
  archive_fixture kind;
  archive_fixture listed;  // whose listing describes it
  int32_t format;
};

const archive_case archive_cases[] = {
    {archive_fixture::tar_ustar, archive_fixture::tar_ustar, format_tar},
    {archive_fixture::tar_v7, archive_fixture::tar_v7, format_tar},
    {archive_fixture::tar_swapped, archive_fixture::tar_ustar, format_tar_swapped},
    {archive_fixture::cpio_odc, archive_fixture::cpio_odc, format_cpio_ascii},
    {archive_fixture::cpio_bin, archive_fixture::cpio_bin, format_cpio_binary},
};

TEST_F(Archives, ItemStreamMatchesTheArchiversListing) {
  for (const auto& c : archive_cases) {
    SCOPED_TRACE(int(c.kind));
    const bool cpio =
        c.listed == archive_fixture::cpio_odc || c.listed == archive_fixture::cpio_bin;
    const auto listed = parse_listing(maker.listing(c.listed), cpio);
    // The tree has three directories and four files. A shorter listing means that the archiver or
    // the parsing failed, and the comparisons below would prove little.
    ASSERT_GE(listed.size(), 7u);

    tape_image_source source({maker.tape(c.kind)});
    header_out no_header;
    const auto found = detect_format(source, {}, no_header);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->format, c.format);
    uint32_t status = format_status(found->format);
    EXPECT_EQ(status, status_archive | status_foreign);

    foreign_tape_reader reader(source);
    ASSERT_TRUE(reader.open(found->format, status, {}));
    std::string stream;
    // 3000 is a multiple of neither the 384-byte item record nor the 512-byte archive block, so
    // reads end in the middle of records and data and the reader has to resume there.
    EXPECT_EQ(testing::read_stream(reader, 3000, stream), read_end);

    const auto items = testing::parse_item_stream(stream);
    ASSERT_EQ(items.size(), listed.size());
    // Items are compared by index, so the stream must also keep the order of the archive.
    for (size_t i = 0; i < items.size(); ++i) {
      SCOPED_TRACE(listed[i].name);
      EXPECT_EQ(items[i].name, listed[i].name);
      EXPECT_EQ(items[i].directory, listed[i].mode[0] == 'd');
      EXPECT_EQ(items[i].data.size(), listed[i].size);
      if (!items[i].directory) {
        EXPECT_EQ(items[i].data, maker.content(listed[i].name));
      }
      // The expected stamp comes from the file itself. DOS times drop odd seconds, but both sides
      // are converted the same way.
      struct stat info {};
      ASSERT_EQ(::stat((dir.path() + "/" + listed[i].name).c_str(), &info), 0);
      datetime stamp(int64_t(info.st_mtime));
      EXPECT_EQ(items[i].dos_date, stamp.dos_date());
      EXPECT_EQ(items[i].dos_time, stamp.dos_time());
    }
  }
}

TEST_F(Archives, ItemFieldsMatchTheArchiversListing) {
  for (const auto& c : archive_cases) {
    // This leaves out the swapped tar, the one case whose listing comes from another archive.
    if (c.kind != c.listed) continue;
    SCOPED_TRACE(int(c.kind));
    const bool cpio = c.kind == archive_fixture::cpio_odc || c.kind == archive_fixture::cpio_bin;
    const auto listed = parse_listing(maker.listing(c.kind), cpio);
    tape_image_source source({maker.tape(c.kind)});
    archive_reader reader(source, 0, false);
    const int kind = c.format == format_tar          ? archive_tar
                     : c.format == format_cpio_ascii ? archive_cpio_ascii
                                                     : archive_cpio_binary;
    ASSERT_EQ(reader.open_input(kind, false, 512), 0);
    EXPECT_EQ(reader.open_input(kind, false, 512), 1);  // already open
    // Buffered reading is expected to use 65536-byte requests although open_input was given 512.
    EXPECT_EQ(source.buffered_block(), 65536u);
    // The data of an item is never read here, so next_item has to pass over it to reach the next
    // header, including the 70000 bytes of sub/b.bin.
    for (const auto& want : listed) {
      SCOPED_TRACE(want.name);
      archive_item item;
      ASSERT_EQ(reader.next_item(item), item_ready);
      EXPECT_EQ(item.name, want.name);
      EXPECT_EQ(item.owner, digit(want.mode, 1));
      EXPECT_EQ(item.group, digit(want.mode, 4));
      EXPECT_EQ(item.other, digit(want.mode, 7));
      EXPECT_EQ(item.user_id, want.uid);
      EXPECT_EQ(item.group_id, want.gid);
      EXPECT_EQ(item.directory, want.mode[0] == 'd');
    }
    archive_item end;
    EXPECT_EQ(reader.next_item(end), item_archive_end);
  }
}

TEST_F(Archives, TruncatedArchiveFails) {
  // The cut hits sub/b.bin in whatever order tar stored the files: all seven headers and the other
  // files' data take at most 5120 bytes, and sub/b.bin alone takes 70000. Opening still succeeds,
  // and the loss must show as read_failed, not as a normal end.
  const std::string whole = qr::testing::read_file(maker.archive(archive_fixture::tar_ustar));
  const std::string cut = dir.path() + "/cut.tar";
  testing::write_file(cut, whole.substr(0, 30000));  // inside the data of sub/b.bin
  testing::run(testing::python("simh_tape.py", "10240 " + testing::shell_quoted(cut + ".tap") +
                                                   " " + testing::shell_quoted(cut)));
  tape_image_source source({cut + ".tap"});
  uint32_t status = status_archive | status_foreign;
  foreign_tape_reader reader(source);
  ASSERT_TRUE(reader.open(format_tar, status, {}));
  std::string stream;
  EXPECT_EQ(testing::read_stream(reader, 65536, stream), read_failed);
}

TEST(ArchiveHeaders, CpioNameLengthIsBounded) {
  // The fields are octal text, 76 characters in all. The name length 777777 is 262143, while only
  // 436 bytes follow the header in the block, all 'n' with no terminating zero. next_item must
  // refuse the header instead of collecting such a name.
  std::string header = "070707000001000002100644000000000000000001000000";
  header += "14544162230";  // mtime
  header += "777777";       // name length beyond any path
  header += "00000000005";
  std::vector<uint8_t> block(header.begin(), header.end());
  block.resize(512, 'n');
  tape_image_source source(std::vector<testing::tape_record>{block, std::nullopt});
  archive_reader reader(source, 0, false);
  ASSERT_EQ(reader.open_input(archive_cpio_ascii, false, 512), 0);
  archive_item item;
  EXPECT_EQ(reader.next_item(item), item_not_header);
}

// A tar archive too large to make on disk: an item of exactly 2 GiB, then a small one. Its
// blocks are produced as they are asked for.
class big_tar_source : public testing::tape_image_source {
 public:
  // 2147483648, the first size that a signed 32-bit integer cannot hold.
  static constexpr uint64_t big = uint64_t(1) << 31;

  // Lays out the archive as one header, the big data, then a tail of four blocks: header, data
  // block and two zero blocks. The big size is a multiple of 512, so its data needs no padding
  // before the tail.
  big_tar_source() : tape_image_source(std::vector<testing::tape_record>{}) {
    head_ = header("big.bin", big);
    tail_ = header("after.txt", 5);
    tail_.resize(tar_block * 2, 0);
    std::memcpy(tail_.data() + tar_block, "after", 5);
    tail_.resize(tail_.size() + tar_block * 2, 0);  // the end-of-archive blocks
    total_ = tar_block + big + tail_.size();
  }
  int next_buffered(uint8_t* buffer, uint32_t room, uint32_t& length) override {
    if (at_ >= total_) return block_filemark;
    length = uint32_t(std::min<uint64_t>(room, total_ - at_));
    // Only the parts that hold headers or the small item are filled in.
    const uint64_t tail_at = tar_block + big;
    // Copying the whole header relies on the first request starting at 0 with room for at least
    // tar_block bytes.
    if (at_ < tar_block) std::memcpy(buffer, head_.data(), tar_block);
    if (at_ + length > tail_at) {
      // With 65536-byte requests the last block starts at offset 2^31 and has 2560 bytes. The tail
      // starts 512 bytes later, so its 2048 bytes go to buffer offset 512. The max also covers a
      // block that starts inside the tail.
      const uint64_t from = std::max(at_, tail_at);
      std::memcpy(buffer + (from - at_), tail_.data() + (from - tail_at), at_ + length - from);
    }
    at_ += length;
    return block_ok;
  }

 private:
  static std::vector<uint8_t> header(const char* name, uint64_t size) {
    std::vector<uint8_t> h(tar_block, 0);
    std::memcpy(h.data(), name, std::strlen(name));
    std::snprintf(reinterpret_cast<char*>(h.data()) + 100, 8, "%07o", 0644);
    // 2 GiB is 20000000000 in octal, which just fills the eleven digits of the size field.
    std::snprintf(reinterpret_cast<char*>(h.data()) + 124, 13, "%011llo",
                  static_cast<unsigned long long>(size));
    std::snprintf(reinterpret_cast<char*>(h.data()) + 136, 13, "%011o", 1700000000);
    h[156] = '0';
    // The checksum comes last because it covers the fields written above.
    std::snprintf(reinterpret_cast<char*>(h.data()) + 148, 8, "%06o", tar_checksum(h.data()));
    return h;
  }

  // at_ only moves forward and a rewind does not reset it, so each source object serves one pass.
  std::vector<uint8_t> head_, tail_;
  uint64_t total_ = 0, at_ = 0;
};

// The big item must leave no record in the stream, only a log message. Finding after.txt intact
// shows that the skip covered the full 2 GiB and stopped at the right block.
TEST(ArchiveItems, ItemsOfTwoGibibytesAreSkippedWithAMessage) {
  big_tar_source source;
  uint32_t status = status_archive | status_foreign;
  foreign_tape_reader reader(source);
  ASSERT_TRUE(reader.open(format_tar, status, {}));
  std::string stream;
  EXPECT_EQ(testing::read_stream(reader, 4096, stream), read_end);
  const auto items = testing::parse_item_stream(stream);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "after.txt");
  EXPECT_EQ(items[0].data, "after");
  EXPECT_TRUE(source.logged("Archive item skipped (2 GiB or larger): big.bin"));
}

TEST(ArchiveItems, RecordLayout) {
  archive_item item;
  item.name = "dir/name";
  item.size = 0x01020304;
  item.directory = true;
  item.modified = 1700000000;
  // rec is not initialised, so the bytes expected to be zero must be written by build_item_record.
  uint8_t rec[record::long_size];
  build_item_record(item, rec);
  // The size is stored low byte first: 0x01020304 begins with 04 and ends with 01.
  EXPECT_EQ(rec[0], 0x04);
  EXPECT_EQ(rec[3], 0x01);
  datetime stamp(int64_t{1700000000});
  EXPECT_EQ(rec[4] | rec[5] << 8, stamp.dos_date());
  EXPECT_EQ(rec[6] | rec[7] << 8, stamp.dos_time());
  EXPECT_EQ(rec[13], 0x10);
  EXPECT_EQ(rec[14], 0xFF);
  EXPECT_EQ(std::memcmp(rec + 116, "<<QuOrLiTh>>", 12), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(rec + 128), "dir/name");
  EXPECT_EQ(rec[94] | rec[95] | rec[96] | rec[97] | rec[98] | rec[99], 0);
}

}  // namespace
}  // namespace qr::legacy
