// Set file names over spans, legacy names, span suffixes and URL splitting.

#include <gtest/gtest.h>

#include "devices/set_file_namer.h"

namespace qr::dev {
namespace {

TEST(SetFileNamer, NamesBySpan) {
  struct name_case {
    const char* base;
    int span;
    const char* name;
  } cases[] = {
      {"disk://C:\\b\\set", 1, "disk://C:\\b\\set.qk7"},
      {"disk://C:\\b\\set", 2, "disk://C:\\b\\set_002.qk7"},
      {"disk://C:\\b\\set", 12, "disk://C:\\b\\set_012.qk7"},
      {"disk://C:\\b\\set", 1000, "disk://C:\\b\\set_1000.qk7"},
      {"disk://C:\\b\\set_005.qk7", 1, "disk://C:\\b\\set.qk7"},
      {"disk://C:\\b\\set_005.qk7", 2, "disk://C:\\b\\set_002.qk7"},
      {"disk://C:\\b\\set.QK7", 3, "disk://C:\\b\\set_003.qk7"},
      {"disk://C:\\b\\old.DUV", 4, "disk://C:\\b\\old.DUV"},
      {"disk://C:\\b\\old.n0i", 2, "disk://C:\\b\\old.n0i"},
      {"tape://drive0", 3, "tape://drive0"},
      {"", 2, ""},
  };
  for (const name_case& c : cases) {
    set_file_namer n;
    n.set_base(unistr(c.base));
    for (int i = 1; i < c.span; ++i) n.next_span();
    EXPECT_EQ(n.name(), c.name) << c.base << " " << c.span;
    EXPECT_EQ(n.media_sequence(), c.span);
    EXPECT_EQ(n.media_count(), c.span);
  }
}

TEST(SetFileNamer, KindsAndSuffixes) {
  set_file_namer n;
  n.set_base(unistr("tape://drive0"));
  EXPECT_TRUE(n.is_tape());
  n.set_base(unistr("TAPE://drive0"));
  EXPECT_FALSE(n.is_tape());
  n.set_base(unistr("disk://C:\\b\\x.Duv"));
  EXPECT_EQ(n.legacy_kind(), legacy_duv);
  n.set_base(unistr("disk://C:\\b\\x.n0I"));
  EXPECT_EQ(n.legacy_kind(), legacy_n0i);
  EXPECT_TRUE(has_span_suffix(u"_123"));
  EXPECT_FALSE(has_span_suffix(u"_12a"));
  EXPECT_FALSE(has_span_suffix(u"-123"));
  EXPECT_EQ(span_suffix_number(unistr("C:\\b\\set_003.qk7")), 3);
  EXPECT_EQ(span_suffix_number(unistr("C:\\b\\set_003")), 3);
  EXPECT_EQ(span_suffix_number(unistr("C:\\b\\set.qk7")), 0);
}

TEST(UrlSplit, SchemeAndRest) {
  struct url_case {
    const char* url;
    const char* scheme;
    const char* rest;
  } cases[] = {
      {"remote://host:12345", "remote://", "host:12345"},
      {"disk://C:\\b\\set", "disk://", "C:\\b\\set"},
      {"C:\\b\\set.qk7", "", ""},
      {"plain", "", ""},
  };
  for (const url_case& c : cases) {
    EXPECT_EQ(url_scheme(unistr(c.url)), c.scheme) << c.url;
    EXPECT_EQ(url_rest(unistr(c.url)), c.rest) << c.url;
  }
  EXPECT_EQ(strip_prefix("disk://", unistr("disk://C:\\x")), "C:\\x");
  EXPECT_EQ(strip_prefix("disk://", unistr("DISK://C:\\x")), "DISK://C:\\x");
}

}  // namespace
}  // namespace qr::dev
