#include "platform/security/privileges.h"

#include <sys/capability.h>

#include <vector>

#include "platform/security/groups.h"

namespace qr::sec {
namespace {

std::vector<cap_value_t> capabilities_of(privilege p) {
  if (p == privilege::backup) return {CAP_DAC_READ_SEARCH};
  return {CAP_DAC_OVERRIDE, CAP_CHOWN, CAP_FOWNER};
}

// Sets or clears capabilities in the calling thread's effective set.
result change_effective(const std::vector<cap_value_t>& caps, cap_flag_value_t value) {
  cap_t state = ::cap_get_proc();
  if (!state) return result::failed;
  result r = result::ok;
  if (::cap_set_flag(state, CAP_EFFECTIVE, int(caps.size()), caps.data(), value) != 0 ||
      ::cap_set_proc(state) != 0)
    r = result::not_permitted;
  ::cap_free(state);
  return r;
}

}  // namespace

result keep_privilege(const identity& who, privilege p) {
  if (!is_operator(who)) return result::not_entitled;
  return change_effective(capabilities_of(p), CAP_SET);
}

result drop_privileges() {
  std::vector<cap_value_t> all = capabilities_of(privilege::backup);
  for (cap_value_t c : capabilities_of(privilege::restore)) all.push_back(c);
  return change_effective(all, CAP_CLEAR);
}

}  // namespace qr::sec
