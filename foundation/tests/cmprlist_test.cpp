#include "foundation/cmprlist.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/path_roots.h"
#include "foundation/tests/temp_drive.h"
#include "foundation/tests/xmllint.h"

namespace qr {
namespace {

using bytes = std::vector<uint8_t>;

// The leading bytes given, padded with zeros to the 32 bytes a match needs.
bytes header(std::initializer_list<int> leading, size_t size = cmprlist_min_data) {
  bytes data(size, 0);
  size_t i = 0;
  for (int b : leading) data[i++] = uint8_t(b);
  return data;
}

bytes header(const std::string& leading) {
  bytes data(cmprlist_min_data, 0);
  for (size_t i = 0; i < leading.size(); ++i) data[i] = uint8_t(leading[i]);
  return data;
}

unistr text(const std::string& s) { return unistr(s.c_str()); }

std::vector<int> positions(const cmprlist_entry& e) {
  std::vector<int> out;
  for (int i = 0; i < e.count(); ++i) out.push_back(e.position(i));
  return out;
}

TEST(CmprlistEscape, ReadsByteEscapesAndTheAnyByteMark) {
  struct row {
    std::u16string text;
    int value;
  };
  const row rows[] = {
      {u"\\x1f", 0x1F}, {u"\\x8B", 0x8B}, {u"\\xFF", 0xFF}, {u"\\x00", 0},
      {u"\\x??", cmprlist_any_byte},
      {u"\\x?1", -1},   {u"\\xG1", -1},   {u"\\X1f", -1},   {u"/x1f", -1},
      {u"\\x1", -1},  // fewer than four characters
  };
  for (const row& r : rows)
    EXPECT_EQ(parse_hex_escape(r.text.data(), r.text.size()), r.value) << unistr(r.text).str();
}

TEST(CmprlistEntry, ParsesSchemeAndPattern) {
  struct row {
    const char* text;
    const char* scheme;
    std::vector<int> pattern;
  };
  const int any = cmprlist_any_byte;
  const std::vector<row> rows = {
      {"zip://PK\\x03\\x04", "zip", {'P', 'K', 3, 4}},
      {"jpg://\\x??\\x??JFIF", "jpg", {any, any, 'J', 'F', 'I', 'F'}},
      {"gz://\\x1f\\x8b", "gz", {0x1F, 0x8B}},
      {"tiff://II", "tif", {'I', 'I'}},       // a scheme keeps three letters
      {"mpeg3://ID3", "mpe", {'I', 'D', '3'}},
      {"arj:\\x60\\xEA", "arj", {0x60, 0xEA}},  // no slashes to skip
      {"mp3", "mp3", {}},                       // no ':': a scheme alone
      {"png://\\x89PNG\\xZZ", "png", {0x89, 'P', 'N', 'G', '\\', 'x', 'Z', 'Z'}},
      {"x://a:b", "x", {'a', ':', 'b'}},
      {"x://", "x", {}},
  };
  for (const row& r : rows) {
    const cmprlist_entry e = cmprlist_entry::parse(r.text);
    EXPECT_EQ(e.scheme().str(), r.scheme) << r.text;
    EXPECT_EQ(positions(e), r.pattern) << r.text;
  }
}

// Offsets count from the ':', so behind "://" 29 characters of pattern text are read, and an
// escape that begins at offset 31 still counts whole.
TEST(CmprlistEntry, ReadsAtMostThirtyTwoOffsets) {
  EXPECT_EQ(cmprlist_entry::parse(text("bin://" + std::string(40, 'A'))).count(), 29);
  const cmprlist_entry e = cmprlist_entry::parse(text("bin://" + std::string(28, 'A') + "\\x01\\x02"));
  ASSERT_EQ(e.count(), 29);
  EXPECT_EQ(e.position(28), 1);
  EXPECT_EQ(cmprlist_entry::parse(text("bin:" + std::string(40, 'A'))).count(), 31);
}

TEST(CmprlistEntry, WritesTheListFileForm) {
  EXPECT_EQ(cmprlist_entry::parse("gz://\\x1f\\x8b").text().str(), "gz://\\x1F\\x8B");
  EXPECT_EQ(cmprlist_entry::parse("jpg://\\x??\\x??JFIF").text().str(), "jpg://\\x??\\x??JFIF");
  // A blank, DEL and a character above FF are written as escapes of their low byte.
  EXPECT_EQ(cmprlist_entry::parse(u"a://x y\x7F\x0141").text().str(), "a://x\\x20y\\x7F\\x41");
}

class Cmprlist : public qr::testing::temp_drive_test {
 protected:
  void SetUp() override {
    temp_drive_test::SetUp();
    set_root(unistr("~x/"), unistr("C:\\app\\"));
  }
  void TearDown() override {
    cmprlist_free();
    temp_drive_test::TearDown();
  }

  static std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const cmprlist_entry& e : cmprlist_entries()) out.push_back(e.text().str());
    return out;
  }
  static int match(const char* name, const bytes& data) {
    return cmprlist_match(unistr(name), data.data(), data.size());
  }
  // Runs the command with the host path of `name` as its last argument and gives the first 32
  // bytes of the file it wrote.
  bytes made_by(const std::string& name, const std::string& command) const {
    if (std::system((command + " '" + host(name) + "'").c_str()) != 0) return {};
    const std::string all = get(name);
    return bytes(all.begin(), all.begin() + std::min<size_t>(all.size(), cmprlist_min_data));
  }
};

const std::vector<std::string> default_texts = {
    "zip://PK\\x03\\x04", "jpg://\\x??\\x??\\x??\\x??\\x??\\x??JFIF", "gif://GIF89",
    "gif://GIF87", "gz://\\x1F\\x8B"};

TEST_F(Cmprlist, WithoutTheFileTheDefaultsAreWrittenAndReadBack) {
  cmprlist_load(cmprlist_default_path);
  EXPECT_EQ(texts(), default_texts);
  EXPECT_EQ(get("app/logs/cmprlist.xml"),
            "<?xml version=\"1.0\"?>\r\n"
            "<keylist>\r\n"
            " <key name=\"compressheader000\">zip://PK\\x03\\x04</key>\r\n"
            " <key name=\"compressheader001\">jpg://\\x??\\x??\\x??\\x??\\x??\\x??JFIF</key>\r\n"
            " <key name=\"compressheader002\">gif://GIF89</key>\r\n"
            " <key name=\"compressheader003\">gif://GIF87</key>\r\n"
            " <key name=\"compressheader004\">gz://\\x1F\\x8B</key>\r\n"
            "</keylist>\r\n");
  EXPECT_EQ(qr::testing::xmllint_verdict(host("app/logs/cmprlist.xml")), "");

  cmprlist_free();
  EXPECT_EQ(texts(), std::vector<std::string>());
  cmprlist_load(cmprlist_default_path);
  EXPECT_EQ(texts(), default_texts);
}

TEST_F(Cmprlist, KeysAreReadInNumberOrderAndGapsSkipped) {
  put("list.xml",
      "<?xml version=\"1.0\"?>\n<keylist>\n"
      " <key name=\"compressheader511\">rar://Rar!</key>\n"
      " <key name=\"compressheader512\">no://beyond the last key</key>\n"
      " <key name=\"compressheader007\">7z://7z\\xBC\\xAF</key>\n"
      " <key name=\"CompressHeader001\">no://names are exact</key>\n"
      " <key name=\"compressheader000\">png://\\x89PNG</key>\n"
      "</keylist>\n");
  cmprlist_load("C:\\list.xml");
  EXPECT_EQ(texts(), (std::vector<std::string>{"png://\\x89PNG", "7z://7z\\xBC\\xAF", "rar://Rar!"}));
}

TEST_F(Cmprlist, AnExistingFileWithoutEntriesExcludesNothing) {
  for (const char* content : {"", "<?xml version=\"1.0\"?>\n<keylist/>\n"}) {
    put("empty.xml", content);
    cmprlist_load("C:\\empty.xml");
    EXPECT_EQ(texts(), std::vector<std::string>()) << content;
    EXPECT_EQ(match("a.zip", header("PK\x03\x04")), 0);
    EXPECT_EQ(get("empty.xml"), content);  // not rewritten with the defaults
  }
}

TEST_F(Cmprlist, RecognisesFilesByFirstBytesAndExtension) {
  cmprlist_load(cmprlist_default_path);
  cmprlist_add("png://\\x89PNG\\x0D\\x0A\\x1A\\x0A");
  const bytes zip = header("PK\x03\x04\x14\x00");
  const bytes jfif = header({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0});
  const bytes exif = header({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f', 0});
  const bytes png = header({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
  struct row {
    const char* name;
    const bytes& data;
    int excluded;
  };
  const row rows[] = {
      {"C:\\data\\ARCHIVE.ZIP", zip, 1},   // extension compared ignoring case
      {"C:\\data\\archive.jar", zip, 0},   // a zip by content, but not by name
      {"photo.jpg", jfif, 1},
      {"photo.JPG", jfif, 1},
      {"photo.jpeg", jfif, 0},             // the scheme is three letters
      {"photo.jpg", exif, 0},              // bytes 6 to 9 are not "JFIF"
      {"picture.png", png, 1},
      {"picture.png", zip, 0},
      {"C:\\a.zip\\archive", zip, 0},      // no extension in the last step
      {"archive.", zip, 0},
      {"anim.gif", header("GIF89a"), 1},
      {"old.gif", header("GIF87a"), 1},
      {"odd.gif", header("GIF88a"), 0},
  };
  for (const row& r : rows) EXPECT_EQ(match(r.name, r.data), r.excluded) << r.name;
}

// Files made by real compressors are recognised from their first bytes.
TEST_F(Cmprlist, RecognisesFilesOfRealCompressors) {
  cmprlist_load(cmprlist_default_path);
  const bytes gz = made_by("data.gz", "sh -c 'seq 1000 | gzip -c > \"$1\"' sh");
  put("make_zip.py",
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    z.writestr('a.txt', 'x' * 1000)\n");
  const bytes zip = made_by("data.zip", "/usr/bin/python3 '" + host("make_zip.py") + "'");
  ASSERT_EQ(gz.size(), cmprlist_min_data);
  ASSERT_EQ(zip.size(), cmprlist_min_data);
  EXPECT_EQ(match("data.gz", gz), 1);
  EXPECT_EQ(match("data.zip", zip), 1);
  EXPECT_EQ(match("data.tgz", gz), 0);
}

TEST_F(Cmprlist, FewerThanThirtyTwoBytesNeverMatch) {
  cmprlist_load(cmprlist_default_path);
  const bytes zip = header({'P', 'K', 3, 4}, 64);
  EXPECT_EQ(cmprlist_match(unistr("a.zip"), zip.data(), 32), 1);
  EXPECT_EQ(cmprlist_match(unistr("a.zip"), zip.data(), 31), 0);
  EXPECT_EQ(cmprlist_match(unistr("a.zip"), nullptr, 64), 0);
}

// Only the mark "\x??" stands for any byte: a pattern byte FF asks for FF, so a JPEG entry
// written with its real first byte does not take in every file of that name.
TEST_F(Cmprlist, ByteFFMatchesOnlyItself) {
  put("list.xml", "<keylist><key name=\"compressheader000\">jpe://\\xFF\\xD8</key></keylist>\n");
  cmprlist_load("C:\\list.xml");
  EXPECT_EQ(match("a.jpe", header({0xFF, 0xD8})), 1);
  EXPECT_EQ(match("a.jpe", header({0x00, 0xD8})), 0);
}

TEST_F(Cmprlist, AnEntryWithoutPatternGoesByNameAlone) {
  cmprlist_load(cmprlist_default_path);
  cmprlist_add("mp3");
  EXPECT_EQ(match("song.mp3", header({0})), 1);
  EXPECT_EQ(match("song.wav", header({0})), 0);
}

TEST_F(Cmprlist, HoldsAtMost511Entries) {
  cmprlist_load(cmprlist_default_path);
  for (int i = 0; i < 600; ++i) cmprlist_add(text("abc://" + std::to_string(i)));
  EXPECT_EQ(cmprlist_entries().size(), size_t(cmprlist_max_entries));
}

TEST_F(Cmprlist, AfterFreeNothingMatchesUntilTheNextLoad) {
  cmprlist_load(cmprlist_default_path);
  const bytes zip = header("PK\x03\x04");
  EXPECT_EQ(match("a.zip", zip), 1);
  cmprlist_free();
  EXPECT_EQ(match("a.zip", zip), 0);
  cmprlist_add("zip://PK");  // no list to add to
  EXPECT_EQ(match("a.zip", zip), 0);
  cmprlist_load(cmprlist_default_path);
  EXPECT_EQ(match("a.zip", zip), 1);
}

}  // namespace
}  // namespace qr
