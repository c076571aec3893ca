#include "platform/security/identity.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace qr::sec {

result identity_of_user(uint32_t uid, identity& out) {
  out = identity{uid, uid, {}};
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid_t(uid), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return result::not_found;
  out.gid = uint32_t(entry.pw_gid);
  int count = 32;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  while (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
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
