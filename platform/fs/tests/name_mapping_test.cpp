#include "platform/fs/name_mapping.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/fs/enumeration.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/tests/drive_fixture.h"

namespace qr::fs {
namespace {

// Names that Windows could not hold as they are, or that are not UTF-8 at all.
std::vector<std::string> awkward_linux_names() {
  std::vector<std::string> names = {
      "a\\b:c*d?e\"f<g>h|i",
      "tab\there",
      "new\nline",
      "\x01\x02\x1F",
      "caf\xC3\xA9",                     // well-formed UTF-8
      "bad\xFF\xFE bytes",               // not UTF-8
      "cut \xC3",                        // a sequence cut short
      "\xC0\xAF overlong",               // an overlong '/'
      "\xED\xA0\x80 surrogate",          // an encoded surrogate
      "\xEF\x80\xBA private colon",      // U+F03A: reads back as ':' unless escaped
      "\xEF\x81\x81 private A",          // U+F041: not a mapped form, kept as it is
      "\xF0\x9F\x98\x80 emoji",
      "\xF4\x90\x80\x80 beyond",         // above U+10FFFF
      "\x80\x80\x80",
      "trailing dot.",
  };
  std::string every_byte;
  for (int b = 1; b < 256; ++b)
    if (b != '/') every_byte.push_back(char(b));
  names.push_back(every_byte);
  return names;
}

TEST(NameMapping, EveryLinuxNameSurvivesTheRoundTrip) {
  for (const std::string& name : awkward_linux_names()) {
    const std::u16string windows = windows_name(name);
    EXPECT_EQ(linux_name(windows), name);
    for (char16_t u : windows) {
      EXPECT_FALSE(is_forbidden_in_windows_name(u)) << name;
      EXPECT_NE(u, u'/');
    }
  }
}

// Callers that keep Windows paths as UTF-8 text (the disc image builder among them) must
// reach the same file again: the UTF-8 form of every mapped name reads back unit for unit.
TEST(NameMapping, WindowsNamesSurviveATripThroughUtf8Text) {
  for (const std::string& name : awkward_linux_names()) {
    const std::u16string windows = windows_name(name);
    EXPECT_EQ(from_utf8(to_utf8(windows)), windows) << name;
  }
  // A pair, lone halves of either kind, and a low half before a high one (two lone halves).
  for (const std::u16string& text : {std::u16string(u"\U0001F600"), std::u16string(u"a\xD800" u"b"),
                                     std::u16string(u"\xDFFF"), std::u16string(u"\xDCFF\xD83D")})
    EXPECT_EQ(from_utf8(to_utf8(text)), text);
  // Bytes that are no form of a unit still read as U+FFFD, one each.
  EXPECT_EQ(from_utf8("\xFF\xED\x9F"), u"\uFFFD\uFFFD\uFFFD");
}

TEST(NameMapping, UsesTheCygwinAndByteForms) {
  EXPECT_EQ(windows_name("a:b"), u"a\uF03Ab");
  EXPECT_EQ(windows_name("\x01"), u"\uF001");
  EXPECT_EQ(windows_name("x\xFF"), u"x\xDCFF");
  EXPECT_EQ(windows_name("caf\xC3\xA9"), u"caf\u00E9");
  EXPECT_EQ(windows_name("\xEF\x80\xBA"), u"\xDCEF\xDC80\xDCBA");
  EXPECT_EQ(linux_name(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(linux_name(u"\uF041"), "\xEF\x81\x81");
}

using NameMappingOnDisk = DriveFixture;

TEST_F(NameMappingOnDisk, FilesWithAwkwardNamesAreFoundAndOpenedByWindowsName) {
  const std::vector<std::string> names = awkward_linux_names();
  for (const std::string& name : names) write(d_ + "/" + name, name);
  std::vector<find_entry> entries;
  ASSERT_EQ(find_files(u"D:\\*", entries), ok);
  ASSERT_EQ(entries.size(), names.size());
  for (const find_entry& entry : entries) {
    const std::string name = linux_name(entry.name);
    FILE* f = open_stream(u"D:\\" + entry.name, "rb");
    ASSERT_NE(f, nullptr) << name;
    char buffer[512] = {};
    const size_t n = fread(buffer, 1, sizeof buffer, f);
    fclose(f);
    EXPECT_EQ(std::string(buffer, n), name);
  }
  // And a file created by Windows name gets the Linux name back.
  FILE* f = open_stream(u"D:\\new\uF03Aname\xDCFF", "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  struct stat st {};
  EXPECT_EQ(::stat((d_ + "/new:name\xFF").c_str(), &st), 0);
}

}  // namespace
}  // namespace qr::fs
