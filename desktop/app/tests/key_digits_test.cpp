/*
 * Checks the encoder that turns text into decimal digits in two forms, and the decoder that takes
 * the three-digit form back.
 */
#include "desktop/app/key_digits.h"

#include <gtest/gtest.h>

namespace qr::desktop {
namespace {

struct digit_case {
  std::string text;
  const char* key_form;
  const char* three_digits;
};

TEST(DigitCode, BothForms) {
  // The forms differ only for a line feed: the key form writes it as 10, unpadded, so a, line
  // feed, b gives 097 10 098.
  const digit_case cases[] = {
      {"abc", "097098099", "097098099"},
      {"\n", "10", "010"},
      {"a\nb", "09710098", "097010098"},
      {"\t", "009", "009"},
      {"\x0b", "011", "011"},
      {"c", "099", "099"},
      {"d", "100", "100"},
      {"\x7f", "127", "127"},
      {std::string(1, char(200)), "072", "072"},  // the high bit is dropped
      {"", "", ""},
  };
  for (const digit_case& c : cases) {
    EXPECT_EQ(digit_code(c.text, digit_form::key_form), c.key_form) << c.three_digits;
    EXPECT_EQ(digit_code(c.text, digit_form::three_digit_form), c.three_digits);
  }
}

TEST(DigitCode, ThreeDigitsComeBack) {
  EXPECT_EQ(decode_three_digits("097098099"), "abc");
  EXPECT_EQ(decode_three_digits("010"), "\n");
  EXPECT_EQ(decode_three_digits(""), "");
  EXPECT_EQ(decode_three_digits(digit_code("p@ss=w0rd;", digit_form::three_digit_form)),
            "p@ss=w0rd;");
  // Refused are lengths 2 and 4, a letter, 200 as above the largest code 127, and a sign.
  for (const char* bad : {"09", "0970", "09a", "200", "-01"})
    EXPECT_FALSE(decode_three_digits(bad).has_value()) << bad;
}

}  // namespace
}  // namespace qr::desktop
