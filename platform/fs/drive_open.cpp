#include "platform/fs/drive_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/fs/drive_entry.h"
#include "platform/fs/guarded_open.h"
#include "platform/fs/path_mapping.h"

namespace qr::fs {
namespace {

// How often a lookup is tried again when the kernel saw a rename race on a ".." step.
constexpr int race_retries = 16;

// The part of `host` below the drive's folder, without a leading '/'; "." for the folder.
std::string below_folder(const std::string& host, const std::string& folder) {
  std::string rest = folder == "/" ? host : host.substr(std::min(folder.size(), host.size()));
  const size_t start = rest.find_first_not_of('/');
  return start == std::string::npos ? std::string(".") : rest.substr(start);
}

int open_beneath(int root, const std::string& rest, int flags, unsigned mode) {
  open_how how{};
  how.flags = uint64_t(flags);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
  long fd = -1;
  for (int attempt = 0; attempt <= race_retries; ++attempt) {
    fd = ::syscall(SYS_openat2, root, rest.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != EAGAIN) break;
  }
  if (fd >= 0 || errno != ENOSYS) return int(fd);
  return ::openat(root, rest.c_str(), flags, mode);
}

}  // namespace

result open_in_drive_without_links(std::u16string_view windows_path, int flags, int& fd) {
  fd = -1;
  std::string host;
  drive_entry drive;
  if (result r = to_host_path(windows_path, host, &drive); r != ok) return r;
  const int root = ::open(drive.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return from_errno(errno);
  fd = open_without_links(root, below_folder(host, drive.folder), flags & ~O_CREAT);
  const int error = errno;
  ::close(root);
  return fd >= 0 ? ok : from_errno(error);
}

void guarded_open_in_drive(std::u16string_view windows_path, int flags, const entry_rule& rule,
                           guard_result& why, int& fd) {
  fd = -1;
  why = {};
  std::string host;
  drive_entry drive;
  if (to_host_path(windows_path, host, &drive) != ok) {
    why.verdict = guard_verdict::missing;
    why.error = ENOENT;
    return;
  }
  const int root = ::open(drive.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    why.verdict = guard_verdict::failed;
    why.error = errno;
    return;
  }
  fd = guarded_openat(root, below_folder(host, drive.folder), flags & ~O_CREAT, rule, why);
  ::close(root);
}

result open_in_drive(std::u16string_view windows_path, int flags, int& fd, unsigned mode) {
  fd = -1;
  flags |= O_CLOEXEC;
  std::string host;
  drive_entry drive;
  if (result r = to_host_path(windows_path, host, &drive); r != ok) return r;
  const int root = ::open(drive.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return from_errno(errno);
  fd = open_beneath(root, below_folder(host, drive.folder), flags, mode);
  const int error = errno;
  ::close(root);
  return fd >= 0 ? ok : from_errno(error);
}

void create_own_in_drive(std::u16string_view windows_path, unsigned mode, guard_result& why,
                         int& fd) {
  fd = -1;
  why = {};
  std::string host;
  drive_entry drive;
  if (to_host_path(windows_path, host, &drive) != ok) {
    why = refusal_of_open(ENOENT);
    return;
  }
  const int root = ::open(drive.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    why = refusal_of_open(errno);
    return;
  }
  const std::string rest = below_folder(host, drive.folder);
  // Never blocking: a named pipe without a reader, or a device, is refused at once.
  constexpr int writing = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
  fd = open_beneath(root, rest, writing | O_CREAT | O_EXCL, mode);
  if (fd >= 0) {
    fd = keep_checked_file(fd, entry_rule{}, false, why);
  } else if (errno == EEXIST) {
    fd = open_beneath(root, rest, writing, 0);
    if (fd < 0) {
      why = refusal_of_open(errno);
    } else {
      entry_rule own;
      own.owner = ::geteuid();
      own.single_link = true;
      fd = keep_checked_file(fd, own, true, why);
    }
  } else {
    why = refusal_of_open(errno);
  }
  ::close(root);
}

}  // namespace qr::fs
