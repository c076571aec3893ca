#pragma once
// A user's entry of the user database (getpwuid_r), read into a value of its own, so the
// reader is safe on any thread and no entry is cut off by a buffer too small for it.

#include <sys/types.h>

#include <optional>
#include <string>

namespace qr::os {

struct user_account {
  std::string name;  // empty when the entry has none
  std::string home;  // as the entry gives it, possibly empty or relative
  gid_t gid = 0;     // the primary group
};

// The entry of `uid`; nullopt when the database has none or cannot be read.
std::optional<user_account> user_account_of(uid_t uid);

}  // namespace qr::os
