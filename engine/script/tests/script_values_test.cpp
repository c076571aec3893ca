/*
 * Tests the helpers that turn script text into values: numbers that clamp instead of overflowing,
 * attributes brought back from the reader's widened form, and the scheme at the head of an item
 * name.
 */
#include "engine/script/script_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace qr::engine {
namespace {

// Leading blanks and a sign are accepted, reading stops at the first character that is no digit,
// and a text without digits gives 0.
TEST(ScriptValues, DecimalNumbersAsTheCLibraryReadsThemButClamped) {
  EXPECT_EQ(decimal_int(""), 0);
  EXPECT_EQ(decimal_int("abc"), 0);
  EXPECT_EQ(decimal_int("  \t-42x"), -42);
  EXPECT_EQ(decimal_int("+7"), 7);
  EXPECT_EQ(decimal_int("99999999999"), std::numeric_limits<int>::max());
  EXPECT_EQ(decimal_int("-99999999999"), std::numeric_limits<int>::min());
  EXPECT_EQ(decimal_int64("9223372036854775807"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(decimal_int64("-9223372036854775808"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(decimal_int64("123456789012345678901234"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(decimal_uint32("4294967295"), 4294967295u);
  // One above the range stays at the top instead of wrapping to 0, and a negative number becomes
  // 0.
  EXPECT_EQ(decimal_uint32("4294967296"), 4294967295u);
  EXPECT_EQ(decimal_uint32("-1"), 0u);
}

TEST(ScriptValues, AttributeBytesComeBackAsWritten) {
  xml_node node;
  // The reader's widening of the bytes C3 A9 (an e with an acute accent).
  node.attr("name") = unistr(u"caf\xFFC3\xFFA9");
  EXPECT_EQ(attribute_bytes(node, "name"), "caf\xC3\xA9");
  EXPECT_EQ(attribute_text(node, "name"), u"caf\u00e9");
  EXPECT_EQ(attribute_bytes(node, "missing"), "");
}

TEST(ScriptValues, SchemeParts) {
  EXPECT_EQ(scheme_part("database://Program Database"), "database://");
  // Without a scheme separator, the first two characters are what comes back.
  EXPECT_EQ(scheme_part("xyz"), "xy");
  EXPECT_EQ(scheme_part("a://b://c"), "a://");
}

}  // namespace
}  // namespace qr::engine
