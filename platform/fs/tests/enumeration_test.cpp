#include "platform/fs/enumeration.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "platform/fs/dos_attrib_blob.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/file_status.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/tests/drive_fixture.h"
#include "platform/fs/wildcard.h"

namespace qr::fs {
namespace {

TEST(Wildcard, MatchesAsWindowsDid) {
  struct Case {
    const char16_t* pattern;
    const char16_t* name;
    bool match;
  };
  const Case cases[] = {
      {u"*", u"anything", true},       {u"*.*", u"no_dot", true},
      {u"*.*", u".", true},            {u"*.txt", u"A.TXT", true},
      {u"*.txt", u"a.txt.bak", false}, {u"a?c", u"abc", true},
      {u"a?c", u"ac", false},          {u"*a*b*", u"xxaxxbxx", true},
      {u"*a*b", u"xxaxxbxxc", false},  {u"\u00e9*", u"\u00c9t\u00e9", true},
      {u"file", u"FILE", true},        {u"", u"", true},
      {u"?", u"", false},              {u"**", u"", true},
  };
  for (const Case& c : cases) EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match);
}

using Enumeration = DriveFixture;

std::vector<std::u16string> names(const std::vector<find_entry>& entries) {
  std::vector<std::u16string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

TEST_F(Enumeration, SortedSnapshotWithDotEntries) {
  root_.make("d/dir/sub");
  for (const char* name : {"b.txt", "A.txt", "a.txt", "!first", "c.log", "_x.TXT"})
    write(d_ + "/dir/" + name, "x");
  std::vector<find_entry> entries;
  ASSERT_EQ(find_files(u"D:\\dir\\*", entries), ok);
  EXPECT_EQ(names(entries), (std::vector<std::u16string>{u".", u"..", u"!first", u"A.txt",
                                                         u"a.txt", u"b.txt", u"c.log", u"sub",
                                                         u"_x.TXT"}));
  EXPECT_EQ(entries[0].status.attributes & attr_directory, uint32_t(attr_directory));

  ASSERT_EQ(find_files(u"D:\\dir\\*.TXT", entries), ok);
  EXPECT_EQ(names(entries), (std::vector<std::u16string>{u"A.txt", u"a.txt", u"b.txt", u"_x.TXT"}));

  // A snapshot: deleting while walking it changes nothing in it.
  ASSERT_EQ(find_files(u"D:/dir/*.*", entries), ok);
  for (const auto& e : entries) {
    if (!(e.status.attributes & attr_directory)) {
      EXPECT_EQ(delete_file(u"D:\\dir\\" + e.name), ok);
    }
  }
  ASSERT_EQ(find_files(u"D:\\dir\\*", entries), ok);
  EXPECT_EQ(names(entries), (std::vector<std::u16string>{u".", u"..", u"sub"}));
}

TEST_F(Enumeration, StatusReadsSpreadAnyWayGiveTheSameListing) {
  root_.make("d/dir/sub");
  for (const char* name : {"b.txt", "A.txt", "a.txt", "gone.txt", "c.log"})
    write(d_ + "/dir/" + name, name);
  std::vector<find_entry> plain;
  ASSERT_EQ(find_files(u"D:\\dir\\*", plain), ok);
  // Reads run in reverse order; an entry that vanishes before its read is left out.
  size_t steps = 0;
  const spread_fn backwards = [&](size_t count, const std::function<void(size_t)>& step) {
    EXPECT_EQ(delete_file(u"D:\\dir\\gone.txt"), ok);
    for (size_t i = count; i-- > 0;) step(i), ++steps;
  };
  std::vector<find_entry> spread;
  ASSERT_EQ(find_files(u"D:\\dir\\*", spread, backwards), ok);
  EXPECT_EQ(steps, plain.size());
  EXPECT_EQ(names(spread), (std::vector<std::u16string>{u".", u"..", u"A.txt", u"a.txt", u"b.txt",
                                                        u"c.log", u"sub"}));
  // The folders' times moved with the deletion; the files' statuses are as listed before.
  for (const find_entry& e : spread) {
    if (e.status.attributes & attr_directory) continue;
    const auto same = std::find_if(plain.begin(), plain.end(),
                                   [&](const find_entry& p) { return p.name == e.name; });
    ASSERT_NE(same, plain.end());
    EXPECT_EQ(e.status.size, same->status.size);
    EXPECT_EQ(e.status.attributes, same->status.attributes);
    EXPECT_EQ(e.status.written, same->status.written);
  }
}

TEST_F(Enumeration, DriveRootListsNoDotEntries) {
  write(d_ + "/top", "x");
  std::vector<find_entry> entries;
  ASSERT_EQ(find_files(u"D:\\*", entries), ok);
  EXPECT_EQ(names(entries), (std::vector<std::u16string>{u"top"}));
  ASSERT_EQ(find_files(u"D:*", entries), ok);
  EXPECT_EQ(names(entries), (std::vector<std::u16string>{u"top"}));
}

TEST_F(Enumeration, SingleNamesAndFailures) {
  write(d_ + "/one", "x");
  std::vector<find_entry> entries;
  ASSERT_EQ(find_files(u"D:\\one", entries), ok);
  EXPECT_EQ(names(entries), (std::vector<std::u16string>{u"one"}));
  EXPECT_EQ(find_files(u"D:\\two", entries), file_not_found);
  EXPECT_EQ(find_files(u"D:\\*.none", entries), file_not_found);
  EXPECT_EQ(find_files(u"D:\\nowhere\\*", entries), path_not_found);
  EXPECT_EQ(find_files(u"D:\\one\\", entries), file_not_found);
  EXPECT_EQ(find_files(u"Q:\\*", entries), path_not_found);
  EXPECT_TRUE(entries.empty());
}

// A listing reads each entry's stored attributes through the folder: an entry whose own path
// is longer than the system takes keeps them (by its path they could not be read at all).
TEST_F(Enumeration, AnEntryPastThePathLimitKeepsItsStoredAttributes) {
  std::u16string folder = u"D:";
  std::string host = d_;
  const std::string step(200, 's');
  while (host.size() + step.size() + 1 < PATH_MAX - 40) {
    host += "/" + step;
    folder += u"\\" + std::u16string(step.begin(), step.end());
    ASSERT_EQ(::mkdir(host.c_str(), 0755), 0);
  }
  const std::string name(250, 'f');
  ASSERT_GT(host.size() + 1 + name.size(), size_t(PATH_MAX));
  const int dir = ::open(host.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  const int file = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(file, 0);
  const std::vector<uint8_t> hidden = encode_dos_attrib(dos_info{attr_hidden | attr_archive});
  ASSERT_EQ(::fsetxattr(file, dos_attrib_xattr, hidden.data(), hidden.size(), 0), 0);
  ::close(file);
  ::close(dir);

  std::vector<find_entry> entries;
  ASSERT_EQ(find_files(folder + u"\\*", entries), ok);
  const auto found = std::find_if(entries.begin(), entries.end(), [&](const find_entry& e) {
    return e.name == std::u16string(name.begin(), name.end());
  });
  ASSERT_NE(found, entries.end());
  EXPECT_EQ(found->status.attributes & (attr_hidden | attr_archive), uint32_t(attr_hidden | attr_archive));
}

// What a listing can keep: the folder it was read through, through which its entries are
// opened by the names it gives; and a listing for counting reads no stored attribute.
TEST_F(Enumeration, KeepsTheFolderAndLeavesStoredAttributesWhenAsked) {
  root_.make("d/dir");
  write(d_ + "/dir/seen.txt", "content");
  const std::vector<uint8_t> hidden = encode_dos_attrib(dos_info{attr_hidden | attr_archive});
  ASSERT_EQ(::setxattr((d_ + "/dir/seen.txt").c_str(), dos_attrib_xattr, hidden.data(),
                       hidden.size(), 0),
            0);
  const size_t held_before = listed_folder::held();
  std::vector<find_entry> entries;
  {
    shared_listed_folder kept;
    listing_options keep;
    keep.kept = &kept;
    ASSERT_EQ(find_files(u"D:\\dir\\*.txt", entries, {}, keep), ok);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(listed_folder::held(), held_before + 1);
    EXPECT_EQ(kept->host_path(), d_ + "/dir");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].host_name, "seen.txt");
    EXPECT_NE(entries[0].status.attributes & attr_hidden, 0u);
    const int fd = ::openat(kept->fd(), entries[0].host_name.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char bytes[16] = {};
    EXPECT_EQ(::read(fd, bytes, sizeof bytes), 7);
    ::close(fd);
    // The status carries what a later look through a descriptor is compared with.
    struct stat st {};
    ASSERT_EQ(::fstatat(kept->fd(), "seen.txt", &st, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(entries[0].status.changed_exact.tv_nsec, st.st_ctim.tv_nsec);
    EXPECT_EQ(entries[0].status.written_exact.tv_sec, st.st_mtim.tv_sec);
    EXPECT_EQ(entries[0].status.device, uint64_t(st.st_dev));
    EXPECT_EQ(entries[0].status.owner, st.st_uid);
    EXPECT_EQ(entries[0].status.mode, st.st_mode);
  }
  EXPECT_EQ(listed_folder::held(), held_before);

  listing_options count_only;
  count_only.stored_attributes = false;
  ASSERT_EQ(find_files(u"D:\\dir\\*.txt", entries, {}, count_only), ok);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].status.attributes & attr_hidden, 0u);
  EXPECT_EQ(entries[0].status.size, 7u);
}

}  // namespace
}  // namespace qr::fs
