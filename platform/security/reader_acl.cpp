#include "platform/security/reader_acl.h"

#include <sys/acl.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <type_traits>

#include "platform/security/groups.h"

namespace qr::sec {
namespace {

struct acl_deleter {
  void operator()(void* p) const {
    if (p) acl_free(p);
  }
};
using acl_ptr = std::unique_ptr<std::remove_pointer_t<acl_t>, acl_deleter>;

// The entries in acl(5)'s short text form: the owner's own, then the readers'.
std::string entries(bool folder, uint32_t user) {
  const std::string owner = folder ? "rwx" : "rw-";
  const std::string reads = folder ? "r-x" : "r--";
  std::string text = "u::" + owner + ",g::---,o::---,m::" + reads;
  if (user != 0) text += ",u:" + std::to_string(user) + ":" + reads;
  uint32_t admins = 0;
  if (group_id(administrators_group, admins)) text += ",g:" + std::to_string(admins) + ":" + reads;
  return text;
}

// acl(5)'s short text of three permission bits.
std::string bits_text(uint32_t bits) {
  return std::string(bits & 4 ? "r" : "-") + (bits & 2 ? "w" : "-") + (bits & 1 ? "x" : "-");
}

}  // namespace

result grant_recorded_access(int fd, uint32_t owner, uint32_t group, uint32_t mode) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return result::failed;
  const uint32_t reads = mode & 0555;
  // Until the owner's entry is in place, nobody but the group and others reads it.
  if (::fchmod(fd, reads & 0055) != 0 ||
      (st.st_gid != group && ::fchown(fd, uid_t(-1), group) != 0))
    return result::failed;
  if (owner == st.st_uid) return ::fchmod(fd, reads) == 0 ? result::ok : result::failed;
  const uint32_t user_bits = reads >> 6 & 7, group_bits = reads >> 3 & 7;
  const std::string text = "u::" + bits_text(user_bits) + ",u:" + std::to_string(owner) + ":" +
                           bits_text(user_bits) + ",g::" + bits_text(group_bits) +
                           ",m::" + bits_text(user_bits | group_bits) +
                           ",o::" + bits_text(reads & 7);
  const acl_ptr acl(acl_from_text(text.c_str()));
  return acl && acl_set_fd(fd, acl.get()) == 0 ? result::ok : result::failed;
}

result grant_job_readers(int fd, uint32_t user) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return result::failed;
  const bool folder = S_ISDIR(st.st_mode);
  const acl_ptr acl(acl_from_text(entries(folder, user).c_str()));
  if (!acl || acl_set_fd(fd, acl.get()) != 0) return result::failed;
  if (!folder) return result::ok;
  // A default ACL is set by name only: the descriptor's own name in /proc is no link anyone
  // else can turn elsewhere.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return acl_set_file(self.c_str(), ACL_TYPE_DEFAULT, acl.get()) == 0 ? result::ok
                                                                       : result::failed;
}

}  // namespace qr::sec
