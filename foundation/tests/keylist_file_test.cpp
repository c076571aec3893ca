#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "foundation/keylist.h"
#include "foundation/results.h"
#include "foundation/tests/temp_drive.h"
#include "foundation/tests/xmllint.h"

namespace qr {
namespace {

using entries = std::vector<std::pair<std::string, std::u16string>>;

entries entries_of(const keylist& k) {
  entries all;
  for (const dict_entry* e = k.first(); e; e = k.next(e))
    all.emplace_back(e->name(), std::u16string(e->value().view()));
  return all;
}

class KeylistFile : public qr::testing::temp_drive_test {
 protected:
  std::string xmllint(const std::string& name) const {
    return qr::testing::xmllint_verdict(host(name));
  }
};

TEST_F(KeylistFile, SavedFileHasTheKeylistForm) {
  keylist k;
  k.set("logfile", "C:\\app\\logs\\1.txt");
  k.set("build", "7.00.2303");
  ASSERT_EQ(k.save("C:\\status.xml"), result_done);
  EXPECT_EQ(get("status.xml"),
            "<?xml version=\"1.0\"?>\r\n"
            "<keylist>\r\n"
            " <key name=\"logfile\">C:\\app\\logs\\1.txt</key>\r\n"
            " <key name=\"build\">7.00.2303</key>\r\n"
            "</keylist>\r\n");
  EXPECT_EQ(xmllint("status.xml"), "");
}

// Every value and name comes back, in store order, and xmllint accepts the file.
TEST_F(KeylistFile, EveryValueSurvivesSaveAndLoad) {
  const entries written = {
      {"amp", u"Tom & Jerry"},
      {"markup", u"<b>bold</b> & a > b"},
      {"quotes", u"say \"hi\" it's"},
      {"references", u"&amp; &lt; &#38;"},  // stay references, not characters
      {"non-ascii", u"Grüße Ωmega € 日本 \U0001F600"},
      {"edges", u"  padded\t "},
      {"lines", u"one\r\ntwo\nthree"},
      {"empty", u""},
      {"closers", u"]]> --> ?> !> />"},
      {"a&b <c> \"d\"", u"odd name"},
      {"Grüße", u"non-ASCII name"},
      {" spaced ", u"name with blanks at its ends"},
  };
  keylist k;
  for (const auto& [name, value] : written) k.set(name.c_str(), unistr(value));
  ASSERT_EQ(k.save("C:\\all.xml"), result_done);
  EXPECT_EQ(xmllint("all.xml"), "");

  keylist back;
  ASSERT_EQ(back.load("C:\\all.xml"), result_done);
  EXPECT_EQ(entries_of(back), written);
}

// Files written before names and values were escaped read exactly as they always did.
TEST_F(KeylistFile, UnescapedFilesReadAsBefore) {
  put("old.xml",
      "<?xml version=\"1.0\"?>\r\n<keylist>\r\n"
      " <key name=\"a\">x & y</key>\r\n"
      " <key name=\"b\">  trimmed \t</key>\r\n"
      " <key name=\"c\">C:\\Program Files\\Q</key>\r\n"
      " <key>no name: the last name again</key>\r\n"
      "</keylist>\r\n");
  keylist k;
  ASSERT_EQ(k.load("C:\\old.xml"), result_done);
  EXPECT_EQ(entries_of(k),
            (entries{{"a", u"x & y"}, {"b", u"trimmed"}, {"c", u"no name: the last name again"}}));
}

// Before the first key element the current key is the one with the empty name: the text of an
// element that ends there sets it. An element without text sets nothing.
TEST_F(KeylistFile, TextBeforeTheFirstKeySetsTheEmptyName) {
  put("titled.xml",
      "<?xml version=\"1.0\"?>\r\n<keylist>\r\n <title> Settings &amp; more </title>\r\n"
      " <sep/>\r\n <key name=\"a\">1</key>\r\n</keylist>\r\n");
  keylist k;
  ASSERT_EQ(k.load("C:\\titled.xml"), result_done);
  EXPECT_EQ(entries_of(k), (entries{{"", u"Settings & more"}, {"a", u"1"}}));
  put("plain.xml", "<keylist><sep/><key name=\"a\">1</key></keylist>");
  keylist plain;
  ASSERT_EQ(plain.load("C:\\plain.xml"), result_done);
  EXPECT_EQ(entries_of(plain), (entries{{"a", u"1"}}));
}

TEST_F(KeylistFile, FileWithoutKeysGivesNoEntries) {
  keylist empty;
  ASSERT_EQ(empty.save("C:\\empty.xml"), result_done);
  EXPECT_EQ(xmllint("empty.xml"), "");
  keylist back;
  ASSERT_EQ(back.load("C:\\empty.xml"), result_done);
  EXPECT_EQ(back.first(), nullptr);
}

// The first line decides: "<" makes XML whatever the name; anything else is INI.
TEST_F(KeylistFile, FirstLineDecidesTheKind) {
  put("xml.ini", "<keylist><key name=\"k\">xml</key></keylist>");
  put("blank.xml", "\n<keylist><key name=\"k\">xml</key></keylist>\nk=ini\n");
  put("bom.xml", "\xEF\xBB\xBF<keylist><key name=\"k\">xml</key></keylist>\nk=ini\n");
  std::string utf16 = "\xFF\xFE";
  for (const char c : std::string("<keylist><key name=\"k\">xml \xE2\x82\xAC</key></keylist>"))
    utf16 += {c, '\0'};
  utf16.replace(utf16.find("\xE2\0\x82\0\xAC\0", 0, 6), 6, "\xAC\x20", 2);  // U+20AC in UTF-16
  put("utf16.xml", utf16);
  const struct {
    const char* path;
    const char* key;  // INI keys before any header are ",key"
    std::u16string value;
  } cases[] = {
      {"C:\\xml.ini", "k", u"xml"},
      {"C:\\blank.xml", ",k", u"ini"},
      {"C:\\bom.xml", ",k", u"ini"},
      {"C:\\utf16.xml", "k", u"xml €"},
  };
  for (const auto& c : cases) {
    keylist k;
    ASSERT_EQ(k.load(c.path), result_done) << c.path;
    unistr got;
    EXPECT_EQ(k.get(c.key, &got), result_done) << c.path;
    EXPECT_EQ(got.view(), c.value) << c.path;
  }
}

TEST_F(KeylistFile, IniFilesGiveSectionCommaKey) {
  put("config.ini",
      "Top = before any header\r\n"
      "[Settings]\r\n"
      "Path = c:\\\\temp\r\n"
      "Raw = c:\\temp\r\n"
      "Name = \"a b\" ; note\r\n"
      "; Commented = out\r\n"
      "no equals sign\r\n"
      "[settings]\r\n"
      "Again = same section\r\n"
      "[Other]\r\n"
      "Path=other\r\n");
  keylist k;
  ASSERT_EQ(k.load("C:\\config.ini"), result_done);
  EXPECT_EQ(entries_of(k), (entries{{",Top", u"before any header"},
                                    {"Settings,Path", u"c:\\temp"},
                                    {"Settings,Raw", u"c:\temp"},
                                    {"Settings,Name", u"a b"},
                                    {"Settings,Again", u"same section"},
                                    {"Other,Path", u"other"}}));
}

TEST_F(KeylistFile, LoadAddsToTheStore) {
  put("a.xml", "<keylist><key name=\"k\">new</key><key name=\"n\">2</key></keylist>");
  keylist k;
  k.set("k", "old");
  k.set("kept", "1");
  ASSERT_EQ(k.load("C:\\a.xml"), result_done);
  EXPECT_EQ(entries_of(k), (entries{{"k", u"new"}, {"kept", u"1"}, {"n", u"2"}}));
}

TEST_F(KeylistFile, MissingAndUnwritableFiles) {
  keylist k;
  k.set("x", "1");
  EXPECT_EQ(k.load("C:\\missing.xml"), result_not_done);
  EXPECT_EQ(k.source(), "C:\\missing.xml");
  EXPECT_EQ(entries_of(k), (entries{{"x", u"1"}}));
  EXPECT_EQ(k.save("C:\\no\\such\\folder\\k.xml"), result_not_done);
  EXPECT_EQ(k.save(), result_not_done);  // the source stays the failed one
  EXPECT_EQ(k.save("C:\\ok.xml"), result_done);
}

// A link in the file's place (a user of the system may make one where the service saves a
// status list as root) is never written through.
TEST_F(KeylistFile, ALinkInTheFilesPlaceIsNotWrittenThrough) {
  put("target", "someone else's");
  ASSERT_EQ(::symlink(host("target").c_str(), host("status.inf").c_str()), 0);
  keylist k;
  k.set("backup.status", "failed");
  EXPECT_EQ(k.save("C:\\status.inf"), result_not_done);
  EXPECT_EQ(get("target"), "someone else's");
}

// A hostile file adds what was read before the fault and no more; nothing crashes.
TEST_F(KeylistFile, HostileXmlFile) {
  put("hostile.xml", "<keylist><key name=\"a\">1</key><key name=\"b\">" +
                         std::string(3 << 20, 'x') + "</key><key name=\"c\">3</key></keylist>");
  keylist k;
  EXPECT_EQ(k.load("C:\\hostile.xml"), result_done);
  EXPECT_EQ(entries_of(k), (entries{{"a", u"1"}}));
  put("binary.xml", std::string("<\x00\xFF\xFE\x80<key name=\"\xC3\">\x01\x02</key>", 26));
  keylist b;
  EXPECT_EQ(b.load("C:\\binary.xml"), result_done);
}

}  // namespace
}  // namespace qr
