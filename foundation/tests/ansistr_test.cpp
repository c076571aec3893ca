#include "foundation/ansistr.h"

#include <gtest/gtest.h>

namespace qr {
namespace {

class AnsistrResources : public ::testing::Test {
 protected:
  void SetUp() override {
    res::install_string_table(nullptr, {{101, "Backup complete"}, {102, ""}, {200, "x"}});
  }
  void TearDown() override { res::remove_string_table(nullptr); }
};

TEST_F(AnsistrResources, SmallPointerValuesLoadStrings) {
  EXPECT_EQ(res::string_block_of(101), 7u);
  EXPECT_EQ(ansistr(resource_text(0x0065)), "Backup complete");
  EXPECT_EQ(ansistr(resource_text(103)), "");  // same block, no such string

  ansistr s("old");
  EXPECT_TRUE(s.load(101));
  EXPECT_EQ(s, "Backup complete");
  EXPECT_FALSE(s.load(102));  // empty resource
  EXPECT_EQ(s, "");
  EXPECT_FALSE(s.load(5000));  // missing block
  EXPECT_EQ(ansistr_concat(ansistr("["), resource_text(101)), "[Backup complete");
  EXPECT_EQ(ansistr_concat(resource_text(200), ansistr("y")), "xy");
}

TEST(Ansistr, ModulesWithoutATableGiveEmptyTexts) {
  ansistr s(resource_text(101));
  EXPECT_EQ(s, "");
  EXPECT_FALSE(s.load(101));
  static const res::module_tag* engine = reinterpret_cast<const res::module_tag*>(&engine);
  EXPECT_FALSE(s.load(101, engine));
}

TEST(Ansistr, LeftRightAndBuffers) {
  ansistr s("abcd");
  EXPECT_EQ(s.right(10), "abcd");
  EXPECT_EQ(s.right(2), "cd");
  EXPECT_EQ(s.left(10), "abcd");
  EXPECT_EQ(s.left(1), "a");

  ansistr b;
  char* p = b.get_buffer(8);
  p[0] = 'a', p[1] = 'b', p[2] = '\0';
  b.release_buffer(-1);
  EXPECT_EQ(b.size(), 2u);
  EXPECT_EQ(b, "ab");
  b.get_buffer(4);
  b.release_buffer(6);
  EXPECT_EQ(b.size(), 6u);
  EXPECT_EQ(b[5], '\0');
  b.release_buffer(1);
  EXPECT_EQ(b, "a");
}

TEST(Ansistr, SetAndCopy) {
  ansistr s("hello world");
  ansistr_set(s, s.c_str() + 6);  // a pointer into its own text
  EXPECT_EQ(s, "world");
  ansistr_set(s, nullptr);
  EXPECT_EQ(s, "");
  ansistr t("x");
  ansistr_copy(t, t);
  EXPECT_EQ(t, "x");
  ansistr_copy(s, t);
  EXPECT_EQ(s, "x");
  EXPECT_NE(s.c_str(), t.c_str());
}

}  // namespace
}  // namespace qr
