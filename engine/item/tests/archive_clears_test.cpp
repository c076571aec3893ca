// The archive bits a backup owes, noted outside memory and cleared after a good close: only
// files still as recorded, and unchanged since but by the backup itself, lose their bit,
// whether noted by path or as the scan listed them, names of any script come back whole, and
// the list starts empty again after each apply or discard.
#include "engine/item/archive_clears.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/item/scanned_file.h"
#include "engine/item/tests/item_fixture.h"
#include "foundation/dir_scan.h"
#include "foundation/file_handle.h"
#include "foundation/results.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/name_mapping.h"

namespace qr::engine::testing {
namespace {

bool has_archive_bit(const std::string& windows) {
  return (fs::get_file_attributes(fs::from_utf8(windows)) & fs::attr_archive) != 0;
}

file_info listed(const std::string& windows) {
  dir_scan scan;
  EXPECT_EQ(scan.first(unistr(windows.c_str())), result_ok) << windows;
  return scan.info();
}

// The file's status as a backup that stored it left it.
file_handle::status left(const std::string& windows) {
  file_handle file;
  EXPECT_EQ(file.open(unistr(windows.c_str()), "rb"), result_ok) << windows;
  return file.opened_status();
}

// Rewrites the file at its size and puts its write time back, as rsync -t and cp -p do.
void rewrite_keeping_time(const std::string& host) {
  struct stat before {};
  ASSERT_EQ(::stat(host.c_str(), &before), 0);
  write_host_file(host, pattern_bytes(size_t(before.st_size), 7));
  const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
}

// What a folder's listing found of each of its files (scanned_file.h), by Windows name.
std::map<std::string, scanned_file> found_in(const std::string& folder) {
  fs::shared_listed_folder kept;
  fs::listing_options options;
  options.kept = &kept;
  dir_scan scan;
  std::map<std::string, scanned_file> found;
  EXPECT_EQ(scan.first(unistr((folder + "\\*").c_str()), {}, options), result_ok);
  do {
    found[unistr(scan.info().name_view()).str()] =
        scanned_file{kept, scan.entry().host_name, scan.entry().status};
  } while (scan.next() == result_ok);
  return found;
}

TEST_F(ItemTest, OwedArchiveBitsClearOnlyOnFilesStillAsRecorded) {
  // Noted by their paths, and as the scan's listing found them (cleared below their folder
  // by their names there): a name whose host form differs from its Windows one among them.
  const std::vector<std::string> host_names = {"plain.txt", "Gr\xC3\xBC\xC3\x9F" "e.txt",
                                               "\xE6\x97\xA5\xE6\x9C\xAC.bin", "what:not.txt",
                                               "rewritten.txt", "changed.txt"};
  // One list, used for both: it starts empty again after each apply.
  archive_clears owed;
  for (const bool as_listed : {false, true}) {
    SCOPED_TRACE(as_listed ? "as listed" : "by path");
    const std::string folder = as_listed ? "listed" : "z";
    const std::string at = "C:\\" + folder + "\\";
    std::vector<std::string> names;
    for (const std::string& host : host_names) {
      write_host_file(c_host() + "/" + folder + "/" + host, pattern_bytes(300));
      names.push_back(fs::to_utf8(fs::windows_name(host)));
    }
    const std::map<std::string, scanned_file> found = found_in("C:\\" + folder);
    for (const std::string& name : names) {
      ASSERT_TRUE(has_archive_bit(at + name)) << name;
      ASSERT_EQ(found.count(name), 1u) << name;
      owed.add(unistr((at + name).c_str()), listed(at + name), left(at + name),
               as_listed ? &found.at(name) : nullptr);
    }
    EXPECT_EQ(owed.size(), names.size());
    // Changed after it was stored: it must be stored again, so it keeps its bit, also when
    // its size and write time are as they were.
    write_host_file(c_host() + "/" + folder + "/changed.txt", pattern_bytes(301));
    rewrite_keeping_time(c_host() + "/" + folder + "/rewritten.txt");

    EXPECT_EQ(owed.apply(), names.size() - 2);
    for (size_t i = 0; i + 2 < names.size(); ++i)
      EXPECT_FALSE(has_archive_bit(at + names[i])) << names[i];
    EXPECT_TRUE(has_archive_bit(at + "rewritten.txt"));
    EXPECT_TRUE(has_archive_bit(at + "changed.txt"));
    EXPECT_EQ(owed.size(), 0u);
  }

  // Used again: a discarded list clears nothing, a fresh note after it does.
  owed.add(unistr("C:\\z\\changed.txt"), listed("C:\\z\\changed.txt"), left("C:\\z\\changed.txt"));
  owed.discard();
  EXPECT_EQ(owed.apply(), 0u);
  EXPECT_TRUE(has_archive_bit("C:\\z\\changed.txt"));
  owed.add(unistr("C:\\z\\changed.txt"), listed("C:\\z\\changed.txt"), left("C:\\z\\changed.txt"));
  EXPECT_EQ(owed.apply(), 1u);
  EXPECT_FALSE(has_archive_bit("C:\\z\\changed.txt"));
}

TEST_F(ItemTest, ManyOwedBitsClearSideBySideAsOneByOne) {
  // Enough notes to be cleared on several threads; every third file changes after it was
  // stored and keeps its bit.
  constexpr size_t files = 300;
  archive_clears owed;
  for (size_t i = 0; i < files; ++i) {
    const std::string name = "m" + std::to_string(i) + ".txt";
    write_host_file(c_host() + "/many/" + name, pattern_bytes(100 + i));
    owed.add(unistr(("C:\\many\\" + name).c_str()), listed("C:\\many\\" + name),
             left("C:\\many\\" + name));
  }
  for (size_t i = 0; i < files; i += 3)
    write_host_file(c_host() + "/many/m" + std::to_string(i) + ".txt", pattern_bytes(99));
  EXPECT_EQ(owed.apply(), files - files / 3);
  for (size_t i = 0; i < files; ++i)
    EXPECT_EQ(has_archive_bit("C:\\many\\m" + std::to_string(i) + ".txt"), i % 3 == 0) << i;
}

// Notes past several batches of the temporary file are all read back and cleared, the last
// short batch too; notes of files that are gone clear nothing. Only the files at the batches'
// edges are there.
TEST_F(ItemTest, OwedBitsOfEveryBatchClear) {
  constexpr size_t notes = 3 * 8192 + 5;
  const std::vector<size_t> present = {0, 8191, 8192, 2 * 8192, notes - 1};
  for (const size_t i : present)
    write_host_file(c_host() + "/edges/e" + std::to_string(i) + ".txt", pattern_bytes(10));
  // A missing file's note says what a file there would: that is not what keeps it from clearing.
  const file_info like = listed("C:\\edges\\e0.txt");
  const file_handle::status like_left = left("C:\\edges\\e0.txt");
  archive_clears owed;
  for (size_t i = 0; i < notes; ++i) {
    const std::string name = "C:\\edges\\e" + std::to_string(i) + ".txt";
    const bool there = std::find(present.begin(), present.end(), i) != present.end();
    owed.add(unistr(name.c_str()), there ? listed(name) : like, there ? left(name) : like_left);
  }
  EXPECT_EQ(owed.apply(), present.size());
  for (const size_t i : present) EXPECT_FALSE(has_archive_bit("C:\\edges\\e" + std::to_string(i) + ".txt")) << i;
  EXPECT_EQ(owed.size(), 0u);
}

}  // namespace
}  // namespace qr::engine::testing
