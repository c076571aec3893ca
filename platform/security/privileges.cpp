/*
 * Raises, lowers and restores capabilities in the calling thread's effective set. Each change
 * reads all the sets, alters only the effective words and writes everything back, so the permitted
 * and inheritable sets stay as they were. A snapshot object remembers the effective words for a
 * later restore().
 */
#include "platform/security/privileges.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

#include "platform/security/groups.h"

namespace qr::sec {
namespace {

std::vector<int> capabilities_of(privilege p) {
  if (p == privilege::backup) return {CAP_DAC_READ_SEARCH};
  return {CAP_DAC_OVERRIDE, CAP_CHOWN, CAP_FOWNER};
}

// The calling thread's sets (pid 0 is the calling thread for both calls).
struct thread_sets {
  // Version 3 of the interface splits each set into two 32-bit words, capabilities 0 to 31 and 32
  // to 63.
  __user_cap_data_struct data[2] = {};
};

bool read_sets(thread_sets& sets) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capget, &header, sets.data) == 0;
}

bool write_sets(thread_sets& sets) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capset, &header, sets.data) == 0;
}

// Sets or clears capabilities in the calling thread's effective set.
result change_effective(const std::vector<int>& caps, bool set) {
  thread_sets sets;
  if (!read_sets(sets)) return result::failed;
  for (int c : caps) {
    // CAP_DAC_READ_SEARCH is 2, so it is the bit of value 4 in word 0; a capability numbered 33
    // would be bit 1 of word 1.
    const uint32_t bit = uint32_t(1) << (c % 32);
    uint32_t& effective = sets.data[c / 32].effective;
    effective = set ? effective | bit : effective & ~bit;
  }
  return write_sets(sets) ? result::ok : result::not_permitted;
}

}  // namespace

result keep_privilege(const identity& who, privilege p) {
  if (!is_operator(who)) return result::not_entitled;
  return change_effective(capabilities_of(p), true);
}

result drop_privileges() {
  std::vector<int> all = capabilities_of(privilege::backup);
  for (int c : capabilities_of(privilege::restore)) all.push_back(c);
  return change_effective(all, false);
}

effective_capabilities::effective_capabilities() {
  thread_sets sets;
  taken_ = read_sets(sets);
  bits_[0] = sets.data[0].effective;
  bits_[1] = sets.data[1].effective;
}

result effective_capabilities::restore() const {
  thread_sets sets;
  // A snapshot that could not be read is refused, since its zero words would otherwise clear the
  // thread's whole effective set.
  if (!taken_ || !read_sets(sets)) return result::failed;
  sets.data[0].effective = bits_[0];
  sets.data[1].effective = bits_[1];
  return write_sets(sets) ? result::ok : result::not_permitted;
}

}  // namespace qr::sec
