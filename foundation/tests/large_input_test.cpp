// The readers of outside input on large and hostile files, generated here: many sections,
// keys and attributes load whole and in order, and what is past a reader's limits is refused
// with its error code. (How long loading takes is measured by bench/readers_bench.)

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "foundation/ini_reader.h"
#include "foundation/keylist.h"
#include "foundation/results.h"
#include "foundation/tests/temp_drive.h"
#include "foundation/tests/xml_test_support.h"
#include "foundation/text_lines.h"
#include "foundation/xml_doc.h"
#include "foundation/xml_search.h"

namespace qr {
namespace {

using testing::string_source;

constexpr int many = 20000;

class LargeInput : public qr::testing::temp_drive_test {};

// Sections named "S0" ... with one key each; a header repeated in another case at the end
// continues the first section.
TEST_F(LargeInput, ManyIniSections) {
  std::string text;
  for (int i = 0; i < many; ++i) text += "[S" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
  text += "[s0]\nagain=1\n";
  put("many.ini", text);
  ini_reader ini;
  ASSERT_EQ(ini.load(u"C:\\many.ini"), 1);
  ASSERT_EQ(ini.section_count(), many + 1);  // and the unnamed one
  for (int i : {0, 1, many / 2, many - 1}) {
    const ini_section* s = ini.section_at(i + 1);
    EXPECT_EQ(s->name().str(), "S" + std::to_string(i));
    EXPECT_EQ(ini.find_section(unistr(("s" + std::to_string(i)).c_str())), s);
  }
  ini_section* first = ini.find_section(u"S0");
  ASSERT_EQ(first->line_count(), 2);
  EXPECT_EQ(*first->line(1), u"again=1");
  ini.clear();
  EXPECT_EQ(ini.find_section(u"S0"), nullptr);
}

// The same keys through a keylist file in either form, in file order, the last value of a
// repeated key kept at its first place.
TEST_F(LargeInput, ManyKeylistKeys) {
  std::string xml = "<?xml version=\"1.0\"?>\n<keylist>\n", ini = "[S]\n";
  for (int i = 0; i < many; ++i) {
    const std::string n = std::to_string(i);
    xml += " <key name=\"k" + n + "\">" + n + "</key>\n";
    ini += "k" + n + "=" + n + "\n";
  }
  xml += " <key name=\"k0\">last</key>\n</keylist>\n";
  ini += "k0=last\n";
  put("many.xml", xml);
  put("many.ini", ini);
  const struct {
    const char* path;
    const char* prefix;
  } files[] = {{"C:\\many.xml", ""}, {"C:\\many.ini", "S,"}};
  for (const auto& f : files) {
    keylist k;
    ASSERT_EQ(k.load(f.path), result_done) << f.path;
    int count = 0;
    for (const dict_entry* e = k.first(); e; e = k.next(e), ++count) {
      if (count == 0) continue;  // k0, moved by nothing
      ASSERT_EQ(e->name(), f.prefix + ("k" + std::to_string(count))) << f.path;
    }
    EXPECT_EQ(count, many) << f.path;
    unistr value;
    EXPECT_EQ(k.get((std::string(f.prefix) + "k0").c_str(), &value), result_done);
    EXPECT_EQ(value, "last");
    EXPECT_EQ(std::string(k.first()->name()), std::string(f.prefix) + "k0");
  }
}

TEST(LargeXml, ManyAttributesOnOneElement) {
  std::string text = "<e";
  for (int i = 0; i < many; ++i) text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  text += " a7=\"again\"/>";
  xml_doc doc;
  string_source source(text);
  ASSERT_EQ(doc.parse(source), result_ok);
  xml_node* e = doc.root()->first_child();
  int count = 0;
  for (const dict_entry* entry = e->first(); entry; entry = e->next(entry)) ++count;
  EXPECT_EQ(count, many + 1);  // and the element name
  EXPECT_EQ(e->attr("a7"), "again");
  EXPECT_EQ(e->attr(("a" + std::to_string(many - 1)).c_str()), unistr(std::to_string(many - 1).c_str()));
  EXPECT_EQ(std::string(e->next(e->first())->name()), "a0");
}

// Comments are childless siblings: a flat file of many makes a flat tree.
TEST(LargeXml, ManyCommentsMakeAFlatTree) {
  std::string text = "<r>";
  for (int i = 0; i < 100000; ++i) text += "<!-- c -->";
  text += "<found>x</found></r>";
  auto doc = std::make_unique<xml_doc>();
  string_source source(text);
  ASSERT_EQ(doc->parse(source), result_ok);
  xml_node* found = find_element(doc->root(), "found");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->text(), "x");
  EXPECT_EQ(found->parent(), find_element(doc->root(), "r"));
  doc.reset();
}

class LineLimits : public qr::testing::temp_drive_test {
 protected:
  // The file's first line through read_whole_text_line with `limit`.
  whole_line first_line(const std::string& name, size_t limit, std::u16string& line) {
    FILE* f = std::fopen(host(name).c_str(), "rb");
    EXPECT_NE(f, nullptr);
    const whole_line got = read_whole_text_line(f, line, limit);
    close_text_file(f);
    return got;
  }
};

TEST_F(LineLimits, ALineIsTakenUpToTheLimitAndRefusedPastIt) {
  const auto utf16 = [](const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) bytes += {c, '\0'};
    return bytes;
  };
  const std::string at_limit(3000, 'x'), past_limit(3001, 'x');
  const struct {
    const char* name;
    std::string bytes;
    whole_line expected;
    size_t units;  // of the line read, its line end included
  } cases[] = {
      {"at.txt", at_limit + "\r\nnext\r\n", whole_line::read, 3001},
      {"at_end.txt", at_limit, whole_line::read, 3000},
      {"past.txt", past_limit + "\n", whole_line::too_long, 0},
      {"past16.txt", utf16(past_limit + "\r\n"), whole_line::too_long, 0},
      {"at16.txt", utf16(at_limit + "\r\n"), whole_line::read, 3001},
      {"multibyte.txt", [] {
         std::string bytes(1000, 'x');
         for (int i = 0; i < 2000; ++i) bytes += "\xC3\xA9";  // é, two bytes each
         return bytes + "\n";
       }(),
       whole_line::read, 3001},
      {"empty.txt", "", whole_line::end, 0},
  };
  for (const auto& c : cases) {
    put(c.name, c.bytes);
    std::u16string line;
    EXPECT_EQ(first_line(c.name, 3000, line), c.expected) << c.name;
    if (c.units) {
      EXPECT_EQ(line.size(), c.units) << c.name;
    }
    EXPECT_LE(line.size(), 3000u + 1024u) << c.name;  // never much more than the limit
  }
}

// An INI file with a line past the limit: the lines before it stay, the parse fails with its
// own error, and what comes after is not read.
TEST_F(LineLimits, OverlongIniLineStopsTheParse) {
  put("long.ini", "[A]\nk=1\n[B]\nhuge=" + std::string(max_text_line_units, 'x') + "\n[C]\n");
  ini_reader ini;
  EXPECT_EQ(ini.load(u"C:\\long.ini"), 0);
  EXPECT_EQ(ini.error(), ini_line_too_long);
  EXPECT_NE(ini.find_section(u"B"), nullptr);
  EXPECT_EQ(ini.find_section(u"B")->line_count(), 0);
  EXPECT_EQ(ini.find_section(u"C"), nullptr);

  put("fits.ini", "[B]\nk=" + std::string(max_text_line_units - 2, 'x') + "\r\n[C]\n");
  EXPECT_EQ(ini.load(u"C:\\fits.ini"), 1);
  EXPECT_EQ(ini.error(), 0);
  EXPECT_EQ(ini.find_section(u"B")->line(0)->view().size(), max_text_line_units);
  EXPECT_NE(ini.find_section(u"C"), nullptr);

  keylist k;  // the settings store keeps what was read before the line
  EXPECT_EQ(k.load("C:\\long.ini"), result_done);
  unistr value;
  EXPECT_EQ(k.get("A,k", &value), result_done);
  EXPECT_EQ(k.get("B,huge", &value), result_not_done);
}

}  // namespace
}  // namespace qr
