#include "foundation/tokenlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/wstring_array.h"

namespace qr {
namespace {

std::vector<std::string> words_of(tokenlist& list) {
  std::vector<std::string> words;
  for (const char* const* w = list.argv(); *w; ++w) words.emplace_back(*w);
  return words;
}

TEST(Tokenlist, SplitTable) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {"a 'b c' d", {"a", "'b c'", "d"}},
      {"a\\'b c", {"a\\'b", "c"}},
      {"  x y", {"", "x", "y"}},
      {"x y  \t", {"x", "y"}},
      {"a \"b c", {"a", "\"b c"}},                // unclosed quote: the rest is one word
      {"a\"b c\"d e", {"a\"b c\"d", "e"}},        // quotes inside a word
      {"'it\"s' x", {"'it\"s' x"}},               // the double quote opens its own state
      {"", {}},
      {"one", {"one"}},
  };
  for (const Case& c : cases) {
    tokenlist list;
    EXPECT_EQ(list.split(unistr(c.text)), int(c.words.size())) << c.text;
    EXPECT_EQ(words_of(list), c.words) << c.text;
  }
}

TEST(Tokenlist, CustomDelimitersAndQuotes) {
  tokenlist list(";", "|");
  list.split(unistr("a;|b;c|;d"));
  EXPECT_EQ(words_of(list), (std::vector<std::string>{"a", "|b;c|", "d"}));
  list.split(unistr("x,y"), ",");
  EXPECT_EQ(words_of(list), (std::vector<std::string>{"x", "y"}));
}

TEST(Tokenlist, QuoteCharactersAboveAsciiAreSafe) {
  tokenlist list(" ", "\xC2\xAB");  // one quote character, U+00AB
  list.split(unistr(u"\u00ABa b\u00AB c"));
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list.word(0), unistr(u"\u00ABa b\u00AB"));
}

TEST(Tokenlist, RejoinsWithQuotesWhereNeeded) {
  tokenlist list;
  list.push_back(unistr("x"));
  list.push_back(unistr("y z"));
  EXPECT_EQ(std::u16string(list.joined()), u"x \"y z\"");
  EXPECT_EQ(list.word(5), "");

  tokenlist copy(list);
  EXPECT_EQ(copy.count(), 2);
  EXPECT_EQ(copy.word(1), "\"y z\"");

  tokenlist words;
  words.set_text(unistr("run  'a b' c"));
  EXPECT_EQ(words.count(), 3);
  EXPECT_EQ(words, "run \"'a b'\" c");
  EXPECT_EQ(std::u16string(words.wargv()[1]), u"'a b'");
  EXPECT_EQ(words.wargv()[3], nullptr);
}

TEST(WstringArray, OutOfRangeIsEmptyAndJoinStopsAtEmpty) {
  wstring_array a(4);
  a.at(0) = "a";
  a.at(1) = "b";
  a.at(3) = "c";
  EXPECT_EQ(a.at(-1), "");
  EXPECT_EQ(a.at(4), "");
  a.at(99) = "ignored";
  EXPECT_EQ(a.at(99), "");
  unistr joined;
  wstring_array_join(joined, a, u';');
  EXPECT_EQ(joined, "a;b");
}

}  // namespace
}  // namespace qr
