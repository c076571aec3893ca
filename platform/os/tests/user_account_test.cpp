// A user's entry of the user database, read into a value of its own: the same fields the
// database's own reader gives, and none for a user it does not know.

#include "platform/os/user_account.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <string>

namespace qr::os {
namespace {

TEST(UserAccount, GivesTheEntryOfAKnownUser) {
  for (const uid_t uid : {uid_t(0), ::geteuid()}) {
    SCOPED_TRACE(uid);
    const passwd* pw = ::getpwuid(uid);
    ASSERT_NE(pw, nullptr);
    const std::string name = pw->pw_name, home = pw->pw_dir ? pw->pw_dir : "";
    const gid_t gid = pw->pw_gid;
    const std::optional<user_account> account = user_account_of(uid);
    ASSERT_TRUE(account.has_value());
    EXPECT_EQ(account->name, name);
    EXPECT_EQ(account->home, home);
    EXPECT_EQ(account->gid, gid);
  }
}

TEST(UserAccount, GivesNoneForAUserTheDatabaseDoesNotKnow) {
  uid_t unknown = 3999999999u;
  while (::getpwuid(unknown) != nullptr) --unknown;
  EXPECT_FALSE(user_account_of(unknown).has_value());
}

}  // namespace
}  // namespace qr::os
