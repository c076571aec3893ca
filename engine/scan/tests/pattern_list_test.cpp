// Wildcard patterns and ";"-separated pattern lists.
#include <gtest/gtest.h>

#include <string>

#include "engine/scan/pattern_list.h"

namespace qr::engine {
namespace {

// Checks wildcard_match against a table of patterns and names, then pattern_list_match on a list
// of such patterns; both answer 1 or 0.
TEST(PatternList, WildcardsMatchWholeNamesIgnoringCase) {
  struct match_case {
    const char* pattern;
    const char* name;
    int matches;
  };
  const match_case cases[] = {
      {"*.TMP", "report.tmp", 1}, {"*.TMP", "a.b.tmp", 1}, {"*.TMP", "tmp", 0},
      {"?.txt", "a.txt", 1},      {"?.txt", "ab.txt", 0},  {"*", "", 1},
      {"a*b*c", "aXXbYYbZc", 1},  {"a*b*c", "aXXbYYbZ", 0}, {"", "", 1},
      {"", "a", 0},               {"**x", "abx", 1},        {"a?", "a", 0},
  };
  for (const match_case& c : cases)
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
  // The last a of the pattern fits at every place but must end up on the final one, 5000
  // characters in.
  const std::string long_name(5000, 'a');
  EXPECT_EQ(wildcard_match("a*a", long_name), 1);
}

TEST(PatternList, AnyPieceOfTheListMatches) {
  // Only the second piece fits, so a miss on *.tmp must not end the search.
  EXPECT_EQ(pattern_list_match("~lock.dat", "*.tmp;~*"), 1);
  EXPECT_EQ(pattern_list_match("x.tmp", "*.tmp;~*"), 1);
  EXPECT_EQ(pattern_list_match("x.dat", "*.tmp;~*"), 0);
  EXPECT_EQ(pattern_list_match("x.dat", ""), 0);
}

}  // namespace
}  // namespace qr::engine
