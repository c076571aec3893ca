#include "foundation/drive_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/fs/drive_entry.h"
#include "platform/fs/path_mapping.h"

namespace qr {
namespace {

bool on_a_drive(const fs::drive_entry& drive) { return drive.letter != 0 || !drive.share.empty(); }

// The part of `host` below the drive's folder, without a leading '/'; "." for the folder.
std::string below_folder(const std::string& host, const std::string& folder) {
  std::string rest = folder == "/" ? host : host.substr(std::min(folder.size(), host.size()));
  const size_t start = rest.find_first_not_of('/');
  return start == std::string::npos ? std::string(".") : rest.substr(start);
}

int open_beneath(int root, const std::string& rest, int flags) {
  open_how how{};
  how.flags = uint64_t(flags);
  how.mode = (flags & O_CREAT) ? 0666 : 0;
  how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, root, rest.c_str(), &how, sizeof how);
  if (fd >= 0 || errno != ENOSYS) return int(fd);
  return ::openat(root, rest.c_str(), flags, 0666);
}

}  // namespace

fs::result open_in_drive(std::u16string_view windows_path, int flags, int& fd) {
  fd = -1;
  flags |= O_CLOEXEC;
  std::string host;
  fs::drive_entry drive;
  if (fs::result r = fs::to_host_path(windows_path, host, &drive); r != fs::ok) return r;
  if (!on_a_drive(drive)) {
    std::u16string current;
    if (fs::result r = fs::get_current_directory(current); r != fs::ok) return r;
    const std::u16string absolute = current + u"\\" + std::u16string(windows_path);
    if (fs::result r = fs::to_host_path(absolute, host, &drive); r != fs::ok) return r;
    if (!on_a_drive(drive)) return fs::path_not_found;
  }
  const int root = ::open(drive.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return fs::from_errno(errno);
  fd = open_beneath(root, below_folder(host, drive.folder), flags);
  const int error = errno;
  ::close(root);
  return fd >= 0 ? fs::ok : fs::from_errno(error);
}

}  // namespace qr
