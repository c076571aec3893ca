/*
 * Builds an identity from the user database for a given uid, or from the effective ids and groups
 * the kernel holds for the calling thread.
 */
#include "platform/security/identity.h"

#include <grp.h>
#include <unistd.h>

#include <vector>

#include "platform/os/user_account.h"

namespace qr::sec {

result identity_of_user(uint32_t uid, identity& out) {
  out = identity{uid, uid, {}};
  const std::optional<os::user_account> account = os::user_account_of(uid_t(uid));
  if (!account) return result::not_found;
  out.gid = uint32_t(account->gid);
  int count = 32;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  while (::getgrouplist(account->name.c_str(), account->gid, groups.data(), &count) < 0) {
    // On a short array getgrouplist stores the number needed in count: 40 groups against 32 places
    // resize to 40 and try again. A count that did not grow would repeat forever, so it fails.
    if (count <= int(groups.size())) return result::failed;
    groups.resize(size_t(count));
  }
  for (int i = 0; i < count; ++i) out.groups.push_back(uint32_t(groups[size_t(i)]));
  return result::ok;
}

identity current_identity() {
  identity self{uint32_t(::geteuid()), uint32_t(::getegid()), {}};
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) self.groups.push_back(uint32_t(groups[size_t(i)]));
  }
  return self;
}

}  // namespace qr::sec
