// The short size text, the locale number format and the byte text of the device pages.
#include "desktop/devices/number_texts.h"

#include <gtest/gtest.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qr::desktop::devices {
namespace {

TEST(ShortSizeText, SwitchesAtNinetyFivePercentAndRoundsToTheNearestUnit) {
  const struct {
    int64_t bytes;
    const char* text;
  } cases[] = {
      {-1, "0 KB"},
      {-2048, "-2 KB"},
      {0, "0 KB"},
      {1023, "0 KB"},
      {996147, "972 KB"},
      {996148, "1 MB"},  // 0.95 MiB: not "0 MB"
      {1048575, "1 MB"},
      {1572863, "1 MB"},
      {1572864, "2 MB"},
      {1020054732, "973 MB"},
      {1020054733, "1 GB"},  // 0.95 GiB: not "0 GB"
      {1073741823, "1 GB"},
      {(int64_t(1) << 32) - 1, "4 GB"},
      {int64_t(1) << 32, "4 GB"},
      {int64_t(5) << 30, "5 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(short_size_text(c.bytes), c.text) << c.bytes;
}

TEST(FormatLocaleNumber, FollowsTheFormatItIsGiven) {
  number_format comma;  // "," thousands, "." decimals
  number_format dot;
  dot.decimal_point = ",";
  dot.thousands_separator = ".";
  number_format bare = comma;
  bare.leading_zero = false;
  bare.negative_order = 0;
  number_format none = comma;
  none.grouping = 0;
  const struct {
    const char* text;
    int decimals;
    const number_format& format;
    const char* out;
  } cases[] = {
      {"1234567", 0, comma, "1,234,567"},
      {"1234567", 0, dot, "1.234.567"},
      {"1234567", 0, none, "1234567"},
      {"123", 0, comma, "123"},
      {"1234.5", -1, dot, "1.234,5"},
      {"1234.5", 2, comma, "1,234.50"},
      {"9.996", 2, comma, "10.00"},
      {"0.5", -1, bare, ".5"},
      {"0.5", -1, comma, "0.5"},
      {"-1234", 0, comma, "-1,234"},
      {"-1234", 0, bare, "(1,234)"},
      {"-0", 0, comma, "0"},
      {"12ab", 0, comma, "12ab"},  // not a number: unchanged
      {"", 0, comma, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatLocaleNumber(c.text, c.decimals, c.format), c.out) << c.text;
}

TEST(ByteText, JoinsTheGroupedCountAndTheShortText) {
  number_format dot;
  dot.decimal_point = ",";
  dot.thousands_separator = ".";
  EXPECT_EQ(byte_text(1234567, dot), "1.234.567 bytes       1 MB");
  EXPECT_EQ(byte_text(0, number_format{}), "0 bytes       0 KB");
}

// The user's locale, compiled by localedef into a folder of the test's own: the numbers take
// its separators although the process stays in the C locale.
TEST(UserNumberFormat, TakesTheSeparatorsOfTheUsersLocale) {
  const std::string folder = ::testing::TempDir() + "locales" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const std::string command = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >'" +
                              folder + "/localedef.log' 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot make de_DE here";
  ::setenv("LOCPATH", folder.c_str(), 1);
  ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  number_format format, plain;
  {
#if defined(__SANITIZE_ADDRESS__)
    // glibc keeps the search path LOCPATH names for the rest of the process.
    __lsan::ScopedDisabler glibc_keeps_its_path;
#endif
    format = user_number_format();
    ::setenv("LC_ALL", "C", 1);
    plain = user_number_format();
  }
  ::unsetenv("LC_ALL");
  ::unsetenv("LOCPATH");
  std::filesystem::remove_all(folder);
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_EQ(format.thousands_separator, ".");
  EXPECT_EQ(format.decimal_point, ",");
  EXPECT_EQ(format.grouping, 3);
  EXPECT_EQ(byte_text(1234567, format), "1.234.567 bytes       1 MB");
  EXPECT_EQ(plain.grouping, 0);
  EXPECT_EQ(byte_text(1234567, plain), "1234567 bytes       1 MB");
}

}  // namespace
}  // namespace qr::desktop::devices
