#include "platform/fs/trusted_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qr::fs {
namespace {

bool absolute(const std::string& host_path) { return !host_path.empty() && host_path[0] == '/'; }

guard_result refused(guard_verdict verdict, int error = 0) {
  guard_result r;
  r.verdict = verdict;
  r.error = error;
  return r;
}

}  // namespace

int open_configuration_file(const std::string& host_path, guard_result& why) {
  if (!absolute(host_path)) {
    why = refused(guard_verdict::failed, EINVAL);
    return -1;
  }
  const entry_rule rule{entry_kind::file, any_owner, true, true};
  const int fd = guarded_open(host_path, O_RDONLY, rule, why);
  if (fd < 0) return -1;
  // Two owners may be trusted, which one rule cannot say: checked here, through the descriptor.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    why = refused(guard_verdict::failed, errno);
  } else if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
    why = refused(guard_verdict::foreign_owner);
    why.owner = st.st_uid;
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

int open_trace_file(const std::string& host_path, bool create, guard_result& why) {
  const size_t slash = host_path.find_last_of('/');
  const std::string leaf = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
  if (!absolute(host_path) || leaf.empty() || leaf == "." || leaf == "..") {
    why = refused(guard_verdict::failed, EINVAL);
    return -1;
  }
  const uid_t self = ::geteuid();
  const bool root = self == 0;
  const entry_rule folder_rule{entry_kind::folder, root ? uid_t(0) : any_owner, root};
  const int folder = guarded_open(slash == 0 ? "/" : host_path.substr(0, slash),
                                  O_RDONLY, folder_rule, why);
  if (folder < 0) return -1;
  const entry_rule file_rule{entry_kind::file, self, root, true};
  const int fd = guarded_openat(folder, leaf, O_WRONLY | O_APPEND | (create ? O_CREAT : 0),
                                file_rule, why, 0644);
  ::close(folder);
  return fd;
}

}  // namespace qr::fs
