#include "foundation/unistr.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "foundation/utf8.h"
#include "foundation/wtext.h"

namespace qr {
namespace {

TEST(Utf8Codec, DecodesTable) {
  struct Case {
    const char* bytes;
    int used;
    std::u16string units;
  };
  const Case cases[] = {
      {"A", 1, u"A"},
      {"\xC3\xA9", 2, u"\u00E9"},
      {"\xA9", 1, u"\u00A9"},                   // lone continuation byte stands for itself
      {"\xE2\x82\xAC", 3, u"\u20AC"},
      {"\xF0\x9F\x98\x80", 4, u"\U0001F600"},   // standard 4-byte form: a surrogate pair
      {"\xED\xA0\xBD", 3, u"\xD83D"},           // one half of the older 3-byte pair form
      {"\xFE", 1, u"\u00FE"},
      {"\xFF", 1, u"\u00FF"},
      {"\xC3", 1, u"\uFFFD"},                   // cut off by the terminator: stops there
      {"\xE2\x82", 2, u"\uFFFD"},
      {"\xF8\x88\x80\x80\x80", 5, std::u16string(1, u'\0')},  // 0x200000 cut to 16 bits
  };
  for (const Case& c : cases) {
    const utf8_decoded d = utf8_decode_char(c.bytes);
    EXPECT_EQ(d.bytes, c.used) << c.bytes;
    EXPECT_EQ(std::u16string(d.unit, d.unit + d.units), c.units) << c.bytes;
  }
  EXPECT_EQ(utf8_decode_char("").bytes, 0);
}

TEST(Utf8Codec, SequenceLengthFollowsTheLeadByte) {
  const struct {
    char lead;
    int length;
  } cases[] = {{'A', 1},    {'\x80', 1}, {'\xBF', 1}, {'\xC3', 2}, {'\xE2', 3},
               {'\xF0', 4}, {'\xF8', 5}, {'\xFC', 6}, {'\xFE', 1}, {'\xFF', 1}};
  for (const auto& c : cases) EXPECT_EQ(utf8_sequence_length(c.lead), c.length) << int(c.lead);
}

TEST(Utf8Codec, EncodesTable) {
  struct Case {
    char16_t unit;
    std::string bytes;
  };
  const Case cases[] = {
      {u'A', "A"}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"}, {0x20AC, "\xE2\x82\xAC"}, {0xFFFF, "\xEF\xBF\xBF"},
  };
  for (const Case& c : cases) {
    char out[4] = {};
    const int n = utf8_encode_char(c.unit, out);
    EXPECT_EQ(std::string(out, size_t(n)), c.bytes) << int(c.unit);
  }
}

TEST(Unistr, CharactersBeyondBmpRoundTripAsStandardUtf8) {
  const char* emoji = "a\xF0\x9F\x98\x80z";
  unistr s(emoji);
  EXPECT_EQ(s.view(), u"a\U0001F600z");
  EXPECT_STREQ(s.utf8(), emoji);
  EXPECT_STREQ(s.ansi(), emoji);

  // The older form (each half as its own 3-byte sequence) decodes to the same units.
  unistr old("a\xED\xA0\xBD\xED\xB8\x80z");
  EXPECT_EQ(old, s);
  EXPECT_STREQ(old.utf8(), emoji);
}

// Text as the codec decodes it a sequence at a time: what unistr's conversion must give.
std::u16string decoded_one_by_one(const std::string& text) {
  std::u16string units;
  for (const char* at = text.c_str(); *at;) {
    const utf8_decoded d = utf8_decode_char(at);
    units.append(d.unit, d.unit + d.units);
    at += d.bytes;
  }
  return units;
}

TEST(Unistr, Utf8TextGivesTheCodecsUnitsAtAnyLength) {
  const std::string limit(unistr::max_length, 'a');
  const std::string cases[] = {
      "",
      "plain/ascii path.txt",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 end",
      "\xA9lone\xBF continuation",
      "cut at the end \xE2\x82",
      "\xF8\x88\x80\x80\x80 five \xFC\x84\x80\x80\x80\x80 six \xFE\xFF",
      limit,                                    // exactly the longest string
      limit + "b",                              // one beyond: cut
      limit.substr(1) + "\xF0\x9F\x98\x80",     // a pair across the limit: left out whole
      [] {                                      // more bytes than the limit, fewer units
        std::string euros;
        for (int i = 0; i < 30000; ++i) euros += "\xE2\x82\xAC";
        return euros;
      }(),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    std::u16string expected = decoded_one_by_one(text);
    size_t keep = std::min(expected.size(), unistr::max_length);
    if (keep < expected.size() && is_high_surrogate(expected[keep - 1])) --keep;
    expected.resize(keep);
    const unistr s(text.c_str());
    EXPECT_EQ(s.view(), expected);
    EXPECT_EQ(s.stored_length(), expected.size());
    EXPECT_EQ(s.capacity(), unistr::capacity_for(expected.size()));
  }
}

TEST(Unistr, LoneSurrogateSurvivesAsThreeBytes) {
  unistr s(u"x\xDC80y");
  EXPECT_STREQ(s.utf8(), "x\xED\xB2\x80y");
  EXPECT_EQ(unistr(s.utf8()), s);
}

TEST(Unistr, AnsiFormHoldsEveryByteOfMultibyteText) {
  // Four characters needing 2, 3, 4 and 1 bytes: sizing by characters would cut this.
  unistr s(u"\u00E9\u20AC\U0001F600!");
  EXPECT_EQ(std::string(s.ansi()), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80!");
}

TEST(Unistr, CapacityGrowsInStepsOf32) {
  struct Case {
    size_t length;
    size_t capacity;
  };
  for (Case c : {Case{0, 32}, Case{30, 32}, Case{31, 64}, Case{62, 64}, Case{63, 96}}) {
    unistr s(std::u16string(c.length, u'x'));
    EXPECT_EQ(s.capacity(), c.capacity) << c.length;
    EXPECT_EQ(unistr::capacity_for(c.length), c.capacity);
  }
  unistr s(std::u16string(30, u'x'));
  const char16_t* before = s.c_str();
  s.append(u'y');
  EXPECT_EQ(s.capacity(), 64u);
  EXPECT_NE(s.c_str(), before);
  EXPECT_EQ(s.stored_length(), 31u);
}

TEST(Unistr, ShorteningKeepsTheBuffer) {
  unistr s(std::u16string(40, u' '));
  s.append("abc");
  const char16_t* before = s.c_str();
  s.trim(" ");
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(s.c_str(), before);
}

TEST(Unistr, LengthIsLimitedAndNeverOverruns) {
  EXPECT_EQ(unistr::capacity_for(unistr::max_length), 65504);
  EXPECT_EQ(unistr::capacity_for(unistr::max_length + 1), 0);  // why the limit is where it is

  unistr big(std::u16string(70000, u'a'));
  EXPECT_EQ(big.stored_length(), unistr::max_length);
  EXPECT_EQ(big.length(), unistr::max_length);

  unistr grown(std::u16string(unistr::max_length - 1, u'b'));
  grown.append(u"cdef");
  EXPECT_EQ(grown.stored_length(), unistr::max_length);
  EXPECT_EQ(grown[unistr::max_length - 1], u'c');

  // A surrogate pair is never split at the limit.
  unistr pair(std::u16string(unistr::max_length - 1, u'b'));
  pair.append(u"\U0001F600");
  EXPECT_EQ(pair.stored_length(), unistr::max_length - 1);
}

TEST(Unistr, AppendNarrowWidensBytesWithSign) {
  unistr s("x");
  s.append("\xE9");
  EXPECT_EQ(s.view(), u"x\xFFE9");
}

TEST(Unistr, TrimTable) {
  struct Case {
    const char16_t* text;
    const char* set;
    const char16_t* result;
  };
  const Case cases[] = {
      {u"  a b  ", " \t", u"a b"},
      {u"\t a\t", " \t", u"a"},
      {u"    ", " \t", u""},
      {u"", " ", u""},
      {u"xax", "x", u"a"},
      {u"\u0100a\u0100", "\xC4", u"\u0100a\u0100"},  // units above 128 never match
  };
  for (const Case& c : cases) {
    unistr s(c.text);
    EXPECT_EQ(s.trim(c.set).view(), c.result) << unistr(c.text).str();
  }
}

TEST(Unistr, EraseSubstrAndSplit) {
  unistr s("abcdef");
  EXPECT_EQ(unistr("abcdef").erase(2, -1), "ab");
  EXPECT_EQ(unistr("abcdef").erase(2, 2), "abef");
  EXPECT_EQ(unistr("abcdef").erase(2, 0), "abcdef");
  EXPECT_EQ(unistr("abcdef").erase(2, 100), "ab");
  EXPECT_EQ(s.substr(1, 3), "bcd");
  EXPECT_EQ(s.substr(2), "cdef");
  EXPECT_EQ(s.substr(2, unistr::to_end), "cdef");
  EXPECT_EQ(s.substr(10, 3), "");

  unistr first, second;
  EXPECT_EQ(split_at(unistr("key=value"), '=', first, second), 1);
  EXPECT_EQ(first, "key");
  EXPECT_EQ(second, "value");
  EXPECT_EQ(split_at(unistr("plain"), '=', first, second), 0);
  EXPECT_EQ(first, "plain");
  EXPECT_EQ(second, "");

  // Source and target may be one object.
  unistr both("a=b=c");
  EXPECT_EQ(split_at(both, '=', both, second), 1);
  EXPECT_EQ(both, "a");
  EXPECT_EQ(second, "b=c");
}

TEST(Unistr, CompareAndWideFunctions) {
  EXPECT_EQ(unistr("abc").compare(unistr("abc"), false), 0);
  EXPECT_LT(unistr("ABC").compare(unistr("abc"), false), 0);
  EXPECT_EQ(unistr("ABC").compare(unistr("abc"), true), 0);
  EXPECT_EQ(unistr(u"\u00C9").compare(unistr(u"\u00E9"), true), 0xC9 - 0xE9);  // ASCII folds only
  EXPECT_EQ(wtext_cmp(u"\xFFFF", u"a"), 0xFFFF - 'a');  // units compare unsigned
  EXPECT_EQ(wtext_ncompare(u"abcX", u"abcY", 3, false), 0);
  EXPECT_EQ(wtext_ncompare(u"AB", u"abc", 5, true), -'c');
  EXPECT_EQ(wtext_ncmp(u"a", u"b", 0), 0);
  EXPECT_EQ(wtext_len(u"hello"), 5u);
  EXPECT_EQ(wtext_chr(u"hello", u'l') - u"hello", 2);  // pointer into the same literal
  EXPECT_EQ(wtext_chr(u"hello", u'z'), nullptr);
  char16_t buf[8];
  EXPECT_EQ(wtext_copy(buf, u"hi"), buf);
  EXPECT_EQ(std::u16string(buf), u"hi");
}

TEST(Unistr, CopiesNeverShareBuffers) {
  unistr a("text");
  unistr b(a);
  unistr c;
  c = a;
  EXPECT_NE(a.c_str(), b.c_str());
  EXPECT_NE(a.c_str(), c.c_str());
  b.buffer()[0] = u'T';
  EXPECT_EQ(a, "text");
  a = a;  // self-assignment leaves the text alone
  EXPECT_EQ(a, "text");
  EXPECT_EQ(unistr(unistr("a"), unistr("b"), unistr("c")), "abc");
  EXPECT_EQ(unistr_concat(unistr("x"), unistr("y")), "xy");
}

size_t estimate(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const size_t n = format_estimate(format, args);
  va_end(args);
  return n;
}

TEST(UnistrFormat, EstimateTable) {
  EXPECT_EQ(estimate("%s", static_cast<const char*>(nullptr)), 6u);
  EXPECT_EQ(estimate("%5.2s", "abc"), 2u);
  EXPECT_EQ(estimate("%d%s", 7, "hello"), 32u + 5u);  // the string read from its own argument
  EXPECT_EQ(estimate("ab%%c"), 4u);
  EXPECT_EQ(estimate("%10c", 'x'), 10u);
  EXPECT_EQ(estimate("%#x", 1), 34u);
  EXPECT_EQ(estimate("%f", 1.5), 128u);
  EXPECT_EQ(estimate("%100.50f", 1.5), 150u);
  EXPECT_EQ(estimate("%*d", 40, 1), 40u);
  EXPECT_EQ(estimate("%s", ""), 1u);
  EXPECT_EQ(estimate("abc%"), 3u);
  EXPECT_EQ(estimate("%lld|%s", 1LL << 40, "xy"), 32u + 1u + 2u);
}

TEST(UnistrFormat, FormatsAndNeverCutsLongOutput) {
  unistr s;
  EXPECT_EQ(unistr::format(s, "%s=%d", "n", 42), "n=42");
  // A float far wider than the estimate of 128 characters comes out whole.
  unistr::format(s, "%f", 1e300);
  EXPECT_EQ(s.stored_length(), 301u + 7u);
  EXPECT_EQ(unistr::format(s, "%s", "caf\xC3\xA9"), unistr(u"caf\u00E9"));
}

}  // namespace
}  // namespace qr
