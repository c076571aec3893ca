#include <gtest/gtest.h>

#include <string>

#include "foundation/file_stream.h"
#include "foundation/path_roots.h"
#include "foundation/results.h"
#include "foundation/tests/temp_drive.h"
#include "foundation/text_stream.h"
#include "foundation/xml_doc.h"
#include "foundation/xml_search.h"

namespace qr {
namespace {

// ~x/ is C:\app.
class XmlFile : public qr::testing::temp_drive_test {
 protected:
  void SetUp() override {
    temp_drive_test::SetUp();
    root_.make("app");
    set_root(u"~x/", u"C:\\app");
  }
};

TEST_F(XmlFile, LoadsThroughTheProgramRoot) {
  put("app/job.xml", "<?xml version=\"1.0\"?>\r\n<dataset><device url=\"disk://x\"/></dataset>");
  xml_doc doc;
  ASSERT_EQ(load_xml_file(u"~x/job.xml", doc), result_ok);
  xml_node* device = find_element(doc.root(), "device");
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->attr("url"), "disk://x");
}

TEST_F(XmlFile, MissingMalformedAndEmptyFiles) {
  xml_doc missing;
  EXPECT_EQ(load_xml_file(u"~x/none.xml", missing), result_failed);
  EXPECT_EQ(missing.root(), nullptr);

  put("app/deep.xml", std::string(3000, '<') + "a>");
  xml_doc deep;
  EXPECT_EQ(load_xml_file(u"C:\\app\\deep.xml", deep), result_malformed);
  EXPECT_EQ(deep.root(), nullptr);

  root_.make("app/folder.xml");
  xml_doc folder;
  EXPECT_EQ(load_xml_file(u"~x/folder.xml", folder), result_unreadable);
  EXPECT_EQ(folder.root(), nullptr);

  put("app/empty.xml", "");
  xml_doc empty;
  EXPECT_EQ(load_xml_file(u"~x/empty.xml", empty), result_ok);
  EXPECT_EQ(empty.root(), nullptr);
}

TEST_F(XmlFile, TextStreamLines) {
  struct Case {
    std::string bytes;
    std::u16string first_line;
  };
  const Case cases[] = {
      {"<keylist>\r\n<key/>", u"<keylist>"},
      {std::string("\xFF\xFE<\0a\0\n\0", 8), u"<a"},
      {std::string("\xFE\xFF\0<\0a\0\r", 8), u"<a"},
      {"\xC3\xA4\xE2\x82\xAC\n", u"ä€"},
      {"\xEF\xBB\xBF<", u"\uFEFF<"},
      {"\n<a>", u""},
      {"x", u"x"},
  };
  for (const Case& c : cases) {
    put("t.txt", c.bytes);
    file_stream file(512);
    ASSERT_EQ(file.open(u"C:\\t.txt", "rb"), result_ok);
    text_stream text(&file);
    char16_t line[16];
    ASSERT_NE(text.read_line(line, 15), nullptr);
    EXPECT_EQ(std::u16string(line), c.first_line);
  }
  put("t.txt", "");
  file_stream file(512);
  ASSERT_EQ(file.open(u"C:\\t.txt", "rb"), result_ok);
  text_stream text(&file);
  char16_t line[4];
  EXPECT_EQ(text.read_line(line, 3), nullptr);

  put("t.txt", "abcdefg");
  ASSERT_EQ(file.open(u"C:\\t.txt", "rb"), result_ok);
  text_stream limited(&file);
  ASSERT_NE(limited.read_line(line, 3), nullptr);
  EXPECT_EQ(std::u16string(line), u"abc");
  ASSERT_NE(limited.read_line(line, 3), nullptr);
  EXPECT_EQ(std::u16string(line), u"def");
}

}  // namespace
}  // namespace qr
