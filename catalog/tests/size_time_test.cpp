// The size fragment of index lines, which may come back from a medium: read strictly within
// its length, whatever it holds.

#include "catalog/size_time.h"

#include <gtest/gtest.h>

#include <string>

namespace qr::catalog {
namespace {

TEST(SizeTime, ReadsWellFormedFragments) {
  struct example {
    std::string text;
    uint64_t size;
    uint32_t time;
  };
  const example examples[] = {
      {"<file size=\"123\" time=\"456\">", 123, 456},
      {"<file size=\"0\" time=\"0\"> </file>", 0, 0},
      {"<file size=\"5000000000\" time=\"4294967295\"> </file>", 5000000000ull, 4294967295u},
      {"<file size=\"18446744073709551615\" time=\"1\">", 18446744073709551615ull, 1}};
  for (const example& e : examples) {
    const size_and_time st = parse_size_time(e.text);
    EXPECT_TRUE(st.complete) << e.text;
    EXPECT_EQ(st.size, e.size) << e.text;
    EXPECT_EQ(st.time, e.time) << e.text;
  }
}

TEST(SizeTime, MalformedFragmentsGiveZerosForWhatCannotBeRead) {
  struct example {
    std::string text;
    uint64_t size;
    uint32_t time;
  };
  const example examples[] = {{"", 0, 0},
                              {"<file size=", 0, 0},
                              {"<file size=\"12", 0, 0},
                              {"<file size=\"12\" time=\"", 12, 0},
                              {"<file size=\"12\" time=\"34", 12, 0},
                              {"<file size=\"12\" time=\"34\"", 12, 0},
                              {"<dir size=\"12\" time=\"34\">", 0, 0},
                              {"<file size=\"-5\" time=\"34\">", 0, 34},
                              {"<file size=\" 5\" time=\"34\">", 0, 34},
                              {"<file size=\"18446744073709551616\" time=\"34\">", 0, 34},
                              {"<file size=\"1\" time=\"4294967296\">", 1, 0},
                              {"<file size=\"\" time=\"\">", 0, 0},
                              {"<file size=\"1x\" time=\"2\">", 0, 2}};
  for (const example& e : examples) {
    // Copied into a buffer of exactly its length, so that a read past the end shows.
    const std::string copy = e.text;
    const size_and_time st = parse_size_time(std::string_view(copy.data(), copy.size()));
    EXPECT_FALSE(st.complete) << e.text;
    EXPECT_EQ(st.size, e.size) << e.text;
    EXPECT_EQ(st.time, e.time) << e.text;
  }
}

TEST(SizeTime, FolderTimes) {
  EXPECT_EQ(parse_time_text("0"), 0u);
  EXPECT_EQ(parse_time_text("1700000000"), 1700000000u);
  EXPECT_EQ(parse_time_text("4294967296"), 0u);
  EXPECT_EQ(parse_time_text(""), 0u);
  EXPECT_EQ(parse_time_text("12abc"), 0u);
}

}  // namespace
}  // namespace qr::catalog
