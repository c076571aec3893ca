#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/ini_reader.h"
#include "foundation/ini_text.h"
#include "foundation/tests/temp_drive.h"

namespace qr {
namespace {

// Each text function on its own: input, result.
TEST(IniText, TextFunctions) {
  using text_function = unistr& (*)(unistr&);
  const text_function strip = ini_strip_comment, unquote = ini_unquote;
  const text_function unescape = [](unistr& t) -> unistr& { return ini_unescape(t, false); };
  const struct {
    text_function function;
    std::u16string in, out;
  } cases[] = {
      {strip, u"a ; c", u"a "},
      {strip, u"x # y", u"x "},
      {strip, u"\"a;b\" c ;d", u"\"a;b\"c "},  // blanks after a closing quote go
      {strip, u"a\\;b;c", u"a\\;b"},
      {strip, u"\"open ; quote", u"\"open ; quote"},
      {strip, u"; all", u""},
      {unquote, u"\"a b\"  c", u"a bc"},
      {unquote, u"a\\\"b", u"a\"b"},
      {unquote, u"\"in \\\"side\\\"\"", u"in \"side\""},
      {unquote, u"a\\nb", u"a\\nb"},  // other escapes stay for ini_unescape
      {unquote, u"\"un closed", u"un closed"},
      {unquote, u"x\"\"y", u"xy"},
      {unescape, u"\\a\\b\\f\\n\\r\\t\\v", u"\a\b\f\n\r\t\v"},
      {unescape, u"\\'\\\\\\q", u"'\\q"},
      {unescape, u"\\\"", u"\""},
      {unescape, u"\\x41\\X4a", u"AJ"},
      {unescape, u"\\x12345", u"\u12345"},
      {unescape, u"\\xZ", std::u16string(1, u'\0') + u"Z"},
      {unescape, u"\\x00004", std::u16string(1, u'\0') + u"4"},
      {unescape, u"end\\", u"end"},
  };
  for (const auto& c : cases) {
    unistr t(c.in);
    EXPECT_EQ(c.function(t).view(), c.out) << unistr(c.in).str();
  }
  unistr kept(u"a\\\"b\\tc");
  EXPECT_EQ(ini_unescape(kept, true).view(), u"a\\\"b\tc");
}

TEST(IniText, SplitEntryWithEveryOption) {
  struct Case {
    std::u16string line, key, value;
    int found;
  };
  for (const Case& c : std::vector<Case>{
           {u"Name = \"a b\" ; note", u"Name", u"a b", 1},
           {u"Path = c:\\\\temp", u"Path", u"c:\\temp", 1},
           {u"Path = c:\\temp", u"Path", u"c:\temp", 1},  // a tab: values are unescaped
           {u"a\\=b = c", u"a=b", u"c", 1},
           {u"v = \"x;y\" ; c", u"v", u"x;y", 1},
           {u"v = x;y", u"v", u"x", 1},
           {u"k = \"say \\\"hi\\\"\"", u"k", u"say \"hi\"", 1},
           {u"\"my key\" = 1", u"my key", u"1", 1},
           {u"k=", u"k", u"", 1},
           {u"x = \\x41", u"x", u"A", 1},
           {u"no equals here ; c", u"no equals here ; c", u"", 0},
           {u"; k = v", u"; k = v", u"", 0},  // a comment line
       }) {
    unistr key(u"junk"), value(u"junk");
    EXPECT_EQ(ini_split_entry(unistr(c.line), key, &value, ini_all_options), c.found)
        << unistr(c.line).str();
    EXPECT_EQ(key.view(), c.key) << unistr(c.line).str();
    EXPECT_EQ(value.view(), c.value) << unistr(c.line).str();
  }
}

TEST(IniText, SplitEntryOptionsAreOptional) {
  unistr key, value;
  EXPECT_EQ(ini_split_entry(unistr(u" k = \"v\" ; c"), key, &value, 0), 1);
  EXPECT_EQ(key, u"k");  // the key is always trimmed and unquoted
  EXPECT_EQ(value, u" \"v\" ; c");
  EXPECT_EQ(ini_split_entry(unistr(u"k = \"v\" ; c"), key, &value, ini_trim_value), 1);
  EXPECT_EQ(value, u"\"v\" ; c");
  EXPECT_EQ(ini_split_entry(unistr(u"k=v"), key, nullptr, ini_all_options), 1);
}

TEST(IniText, SectionHeaders) {
  EXPECT_TRUE(is_section_header(unistr(u"  [x")));
  EXPECT_TRUE(is_section_header(unistr(u"\t\v[x")));
  EXPECT_FALSE(is_section_header(unistr(u"x[")));
  EXPECT_FALSE(is_section_header(unistr(u"")));
}

class IniReader : public qr::testing::temp_drive_test {
 protected:
  // Each section as its name, then its lines.
  static std::vector<std::vector<std::u16string>> sections_of(const ini_reader& ini) {
    std::vector<std::vector<std::u16string>> all;
    for (int s = 0; s < ini.section_count(); ++s) {
      ini_section* section = ini.section_at(s);
      std::vector<std::u16string> lines{std::u16string(section->name().view())};
      for (int l = 0; l < section->line_count(); ++l) lines.emplace_back(section->line(l)->view());
      all.push_back(lines);
    }
    return all;
  }
};

TEST_F(IniReader, SectionsKeepTheirRawLines) {
  put("a.ini",
      "top=1\r\n"
      "; comment\r\n"
      "\r\n"
      "[Settings]\r\n"
      "Path = c:\\\\temp\r\n"
      "  [ Sp ace ] trailing text\n"
      "x=1\n"
      "[settings]\n"
      "again=2\n"
      "\t[Tabbed]\n"
      "last");
  ini_reader ini;
  ASSERT_EQ(ini.load(u"C:\\a.ini"), 1);
  EXPECT_EQ(ini.error(), 0);
  EXPECT_FALSE(ini.is_utf16());
  using lines = std::vector<std::u16string>;
  EXPECT_EQ(sections_of(ini),
            (std::vector<lines>{
                {u"", u"top=1", u"; comment", u""},
                {u"Settings", u"Path = c:\\\\temp", u"again=2"},  // one section for both cases
                {u"Sp ace", u"x=1"},
                {u"\t[Tabbed", u"last"},
            }));
  EXPECT_EQ(ini.section_at(0)->header(), u"[]");
  EXPECT_EQ(ini.find_section(u"SETTINGS")->header(), u"[Settings]");  // the first header
  EXPECT_EQ(ini.find_section(u"Sp ace")->header(), u"  [ Sp ace ] trailing text");
  EXPECT_EQ(ini.find_section(u"none"), nullptr);
}

TEST_F(IniReader, EmptyAndMissingFiles) {
  put("empty.ini", "");
  ini_reader ini;
  EXPECT_EQ(ini.load(u"C:\\empty.ini"), 1);
  ASSERT_EQ(ini.section_count(), 1);
  EXPECT_EQ(ini.section_at(0)->line_count(), 0);

  EXPECT_EQ(ini.load(u"C:\\missing.ini"), 0);
  EXPECT_EQ(ini.error(), ENOENT);
  ASSERT_EQ(ini.section_count(), 1);
  EXPECT_TRUE(ini.section_at(0)->name().empty());
}

TEST_F(IniReader, LongLinesComeBackWhole) {
  const std::string long_value(5000, 'v');
  put("long.ini", "[S]\nk=" + long_value + "\nnext=1\n");
  ini_reader ini;
  ASSERT_EQ(ini.load(u"C:\\long.ini"), 1);
  ini_section* s = ini.find_section(u"S");
  ASSERT_EQ(s->line_count(), 2);
  EXPECT_EQ(s->line(0)->str(), "k=" + long_value);
  EXPECT_EQ(s->line(1)->str(), "next=1");
}

// UTF-16 in either byte order, and UTF-8 with or without its mark, read alike.
TEST_F(IniReader, EncodingsReadAlike) {
  const std::u16string text = u"[Grüße]\r\nName = \"Ω € \U0001F600\"\r\n";
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  for (const char16_t u : text) {
    le += {char(u & 0xFF), char(u >> 8)};
    be += {char(u >> 8), char(u & 0xFF)};
  }
  put("le.ini", le);
  put("be.ini", be);
  put("utf8.ini", unistr(text).str());
  put("bom.ini", "\xEF\xBB\xBF" + unistr(text).str());
  ini_reader reference;
  ASSERT_EQ(reference.load(u"C:\\utf8.ini"), 1);
  ASSERT_EQ(reference.section_count(), 2);
  EXPECT_EQ(reference.section_at(1)->name(), u"Grüße");
  for (const char16_t* name : {u"C:\\le.ini", u"C:\\be.ini", u"C:\\bom.ini"}) {
    ini_reader ini;
    ASSERT_EQ(ini.load(name), 1);
    EXPECT_EQ(sections_of(ini), sections_of(reference)) << unistr(name).str();
    EXPECT_EQ(ini.is_utf16(), name != std::u16string_view(u"C:\\bom.ini"));
  }
}

TEST_F(IniReader, LinesRewrittenByOptionsAndInserted) {
  put("o.ini", "[S]\n  v = \"a b\" ; note\n");
  ini_reader ini;
  ASSERT_EQ(ini.open(u"C:\\o.ini", true), 1);
  ini_section* s = ini.find_section(u"s");
  EXPECT_EQ(*s->line(0, ini_strip_comments | ini_trim_value), u"v = \"a b\"");
  EXPECT_EQ(*s->line(0), u"v = \"a b\"");  // rewritten in place
  EXPECT_EQ(*s->line(0, ini_unquote_value), u"v = a b");
  EXPECT_EQ(s->line(1), nullptr);
  s->add_line(u"first", 0);
  s->add_line(u"last", -1);
  s->add_line(u"also last", 99);
  EXPECT_EQ(*s->line(0), u"first");
  EXPECT_EQ(*s->line(2), u"last");
  EXPECT_EQ(*s->line(3), u"also last");
  ini.clear();
  EXPECT_EQ(ini.section_count(), 0);
  EXPECT_NE(ini.unnamed_section(), nullptr);
  EXPECT_EQ(ini.open(u"C:\\o.ini", false), 1);
  EXPECT_EQ(ini.section_count(), 1);  // not loaded
}

}  // namespace
}  // namespace qr
