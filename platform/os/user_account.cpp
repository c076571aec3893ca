#include "platform/os/user_account.h"

#include <pwd.h>

#include <cerrno>
#include <vector>

namespace qr::os {

std::optional<user_account> user_account_of(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  int rc = 0;
  // An entry larger than the buffer (a long list of fields from a directory service) asks for
  // a larger one; it is never read cut short.
  while ((rc = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (size_t(1) << 24))
    buffer.resize(buffer.size() * 2);
  if (rc != 0 || found == nullptr) return std::nullopt;
  user_account account;
  if (entry.pw_name) account.name = entry.pw_name;
  if (entry.pw_dir) account.home = entry.pw_dir;
  account.gid = entry.pw_gid;
  return account;
}

}  // namespace qr::os
