#include "foundation/log_text.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/local_time_text.h"

namespace qr {
namespace {

TEST(LogPrefix, IsNormalizedToEndInColonBlank) {
  const std::pair<const char*, const char*> rows[] = {
      {"Backup: ", "Backup: "}, {"Plugins:", "Plugins: "}, {"DevClient", "DevClient: "},
      {"", ""},                 {"a :", "a : "},           {"x: y", "x: y: "},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(normalize_log_prefix(in).str(), out) << in;
}

TEST(LogPrefix, StackHoldsItsSlotsAndIgnoresFurtherPushes) {
  log_prefix_stack stack(3);
  EXPECT_EQ(stack.top(), "");
  EXPECT_TRUE(stack.push("a"));
  EXPECT_TRUE(stack.push(""));
  EXPECT_TRUE(stack.push(u"Gr\u00FC\u00DFe:"));
  EXPECT_FALSE(stack.push("d"));
  EXPECT_EQ(stack.depth(), 3);
  EXPECT_EQ(stack.top(), "Gr\xC3\xBC\xC3\x9F" "e: ");  // UTF-8, not escaped
  stack.pop();
  EXPECT_EQ(stack.top(), "");
  stack.pop();
  EXPECT_EQ(stack.top(), "a: ");
  stack.pop();
  stack.pop();  // popping an empty stack changes nothing
  EXPECT_TRUE(stack.empty());
}

std::string substitute(const unistr& format, const std::vector<std::u16string>& args,
                       size_t limit = 1023) {
  std::vector<unistr> values;
  for (const auto& a : args) values.emplace_back(a);
  std::vector<const unistr*> pointers;
  for (const auto& v : values) pointers.push_back(&v);
  return substitute_log_arguments(format, pointers.data(), int(pointers.size()), limit).str();
}

TEST(LogArguments, AreSubstitutedInOrder) {
  struct row {
    const char* format;
    std::vector<std::u16string> args;
    const char* out;
  };
  const row rows[] = {
      {"%s and %s\n", {u"one", u"two"}, "one and two\n"},
      {"%s|%s|%s", {u"a"}, "a||"},  // missing arguments are empty
      {"100%% done %s", {u"x"}, "100%% done x"},  // both percent signs stay
      {"%d %x % %", {u"unused"}, "%d %x % %"},
      {"trailing %", {}, "trailing %"},
      {"%", {}, "%"},
  };
  for (const row& r : rows) EXPECT_EQ(substitute(r.format, r.args), r.out) << r.format;
}

TEST(LogArguments, AnArgumentThatDoesNotFitBecomesPercentS) {
  const std::u16string long_arg(2000, u'a');
  EXPECT_EQ(substitute("Opened: %s\n", {long_arg}), "Opened: %s\n");
  // The argument is used up all the same: the next "%s" takes the next one.
  EXPECT_EQ(substitute("%s %s", {long_arg, u"b"}), "%s b");
  // At "ab" + 1,021 units the output holds 1,023 units: it fits; one unit more does not.
  EXPECT_EQ(substitute("ab%s", {std::u16string(1021, u'c')}).size(), 1023u);
  EXPECT_EQ(substitute("ab%s", {std::u16string(1022, u'c')}), "ab%s");
}

TEST(LogArguments, OutputStopsAtTheLimit) {
  EXPECT_EQ(substitute(unistr(std::u16string(3000, u'f')), {}).size(), 1023u);
  EXPECT_EQ(substitute("abcd%%", {}, 5), "abcd%");
  EXPECT_EQ(substitute("abcd%s", {u"toolong"}, 5), "abcd%");
}

std::string render(const std::u16string& text, bool line_start, const std::string& prefix = "Backup: ",
                   size_t limit = 1023) {
  std::string out;
  render_log_text(text, limit, prefix, line_start, out);
  EXPECT_FALSE(line_start) << "no text leaves a line open";
  return out;
}

TEST(LogRender, PrefixesEveryNonEmptyLineAfterALineFeed) {
  struct row {
    std::u16string text;
    bool line_start;
    const char* out;
  };
  const row rows[] = {
      // A level message begins with the prefix.
      {u"disk full\n", true, "Backup: disk full\n"},
      // The first line of a plain line has none; empty lines never get one.
      {u"\nJob Type: x\n\nMedia Type: y\n", false,
       "\nBackup: Job Type: x\n\nBackup: Media Type: y\n"},
      {u"one\ntwo", false, "one\nBackup: two"},
      {u"\n\n", true, "Backup: \n\n"},
      {u"", true, "Backup: "},
      {u"caf\u00E9 \u00FC \u20AC \U0001F600", false, "caf\\x00E9 \\x00FC \\x20AC \\xD83D\\xDE00"},
      {std::u16string(u"cut\0here", 8), false, "cut"},
  };
  for (const row& r : rows) EXPECT_EQ(render(r.text, r.line_start), r.out) << r.out;
}

TEST(LogRender, TakesAtMostTheLimitOfUnits) {
  EXPECT_EQ(render(std::u16string(2000, u'x'), false).size(), 1023u);
  // Cut after a line feed: no prefix for a line that is not there.
  EXPECT_EQ(render(u"ab\ncd", false, "P: ", 3), "ab\n");
  // Escapes and prefixes make the bytes longer than the units, and all of them are kept.
  std::u16string lines;
  for (int i = 0; i < 511; ++i) lines += u"\n\u00E9";
  EXPECT_EQ(render(lines, false, "Prefix: ").size(), 511 * (1 + 8 + 6u));
}

TEST(LocalTime, FormatsKeepFourDigitYearsAndDropSeconds) {
  const std::pair<const char*, const char*> dates[] = {
      {"%m/%d/%y", "%m/%d/%Y"}, {"%D", "%m/%d/%Y"}, {"%d.%m.%Y", "%d.%m.%Y"}, {"%Ey", "%Y"}};
  for (const auto& [in, out] : dates) EXPECT_EQ(with_full_year(in), out) << in;
  const std::pair<const char*, const char*> times[] = {
      {"%I:%M:%S %p", "%I:%M %p"}, {"%H:%M:%S", "%H:%M"}, {"%T", "%H:%M"},
      {"%r", "%I:%M %p"},          {"%H.%M.%S", "%H.%M"}, {"%p %I:%M:%S", "%p %I:%M"},
      {"%H:%M", "%H:%M"},          {"%S", ""},
  };
  for (const auto& [in, out] : times) EXPECT_EQ(without_seconds(in), out) << in;
  const std::pair<const char*, const char*> hours[] = {
      {"%I:%M %p", "%-I:%M %p"}, {"%l:%M %p", "%-I:%M %p"}, {"%H:%M", "%H:%M"},
      {"%r", "%-I:%M:%S %p"},    {"%%I", "%%I"},
  };
  for (const auto& [in, out] : hours) EXPECT_EQ(with_short_hour(in), out) << in;
}

TEST(LocalTime, CLocaleTextOfAnInstant) {
  const char* old = getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(local_time_text_at(1797152700).str(), "12/13/2026 9:05 AM");  // 09:05:00 UTC
  EXPECT_EQ(local_time_text_at(1797152700 + 8 * 3600 + 59).str(), "12/13/2026 5:05 PM");
  EXPECT_EQ(local_time_text_at(1797152700 + 3 * 3600).str(), "12/13/2026 12:05 PM");
  EXPECT_EQ(local_time_text_at(1797152700 - 9 * 3600 + 38 * 60).str(), "12/13/2026 12:43 AM");
  old ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace qr
