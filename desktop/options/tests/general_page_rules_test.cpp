/*
 * Checks, without opening a window, which secret keys and restore locations are accepted, where 0
 * means accepted and another number is the message to show.
 */
#include "desktop/options/general_page_rules.h"

#include <gtest/gtest.h>

#include "desktop/app/options_record.h"

namespace qr::desktop::options {
namespace {

struct key_case {
  bool encrypt;
  const char* key;
  const char* verification;
  int message;
  int label;
  key_field focus;
  // Null where the check refuses the input, as there is then no stored value to compare.
  const char* stored;
};

TEST(SecretKey, TableOfCases) {
  // The accepted keys have 8 and 20 characters and the refused ones 7 and 21, so both ends of the
  // length range are pinned from either side.
  const key_case cases[] = {
      {true, "abcdefgh", "abcdefgh", 0, 0, key_field::none, "abcdefgh"},
      {true, "Abc12345678901234567", "Abc12345678901234567", 0, 0, key_field::none,
       "Abc12345678901234567"},
      {true, "abcdefg", "abcdefg", 431, 434, key_field::key, nullptr},          // 7 characters
      {true, "abcdefghijklmnopqrstu", "abcdefghijklmnopqrstu", 431, 434, key_field::key, nullptr},
      {true, "abcd efgh", "abcd efgh", 432, 434, key_field::key, nullptr},      // a space
      {true, "abcdefgh\xc3\xa9", "abcdefgh\xc3\xa9", 432, 434, key_field::key, nullptr},
      {true, "", "abcdefgh", 410, 433, key_field::key, nullptr},
      {true, "abcdefgh", "", 410, 435, key_field::verification, nullptr},
      {true, "abcdefgh", "ABCDEFGH", 47, 0, key_field::key, nullptr},          // case differs
      {false, "a b", "", 0, 0, key_field::none, ""},                           // unticked
  };
  for (const key_case& c : cases) {
    SCOPED_TRACE(c.key);
    const key_check r = check_secret_key(c.encrypt, c.key, c.verification);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.label, c.label);
    EXPECT_EQ(r.focus, c.focus);
    if (c.stored) {
      EXPECT_EQ(stored_secret_key(c.encrypt, c.key), c.stored);
    }
  }
}

TEST(RestorePage, TemporaryLocationMustBeGiven) {
  EXPECT_EQ(check_restore_location(restore_to_temporary, ""), 48);
  EXPECT_EQ(check_restore_location(restore_to_temporary, "C:\\tmp"), 0);
  // The same empty location passes here, because a restore to the original place needs none.
  EXPECT_EQ(check_restore_location(restore_to_original, ""), 0);
}

}  // namespace
}  // namespace qr::desktop::options
