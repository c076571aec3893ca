#include "platform/fs/enumeration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/fs/file_attributes.h"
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

}  // namespace
}  // namespace qr::fs
