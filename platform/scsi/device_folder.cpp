#include "platform/scsi/device_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/guarded_open.h"
#include "platform/os/whole_write.h"

namespace qr::scsi {
namespace {

// A medium's owner alone reads it: the sets of every user who wrote to the device lie in it.
constexpr mode_t medium_mode = 0600;
constexpr mode_t others_write = 022;
constexpr mode_t others_all = 077;

}  // namespace

device_folder::device_folder(std::string path) : path_(std::move(path)) {
  fs::entry_rule rule;
  rule.kind = fs::entry_kind::folder;
  rule.owner_writes_alone = true;
  fs::guard_result why;
  const int fd = fs::guarded_open(path_, O_RDONLY, rule, why);
  if (fd < 0) {
    refusal_ = "The emulated device's folder " + fs::guard_message(why, path_) +
               " The device is not used.";
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || (st.st_uid != 0 && st.st_uid != ::geteuid())) {
    refusal_ = "The emulated device's folder " + path_ + " belongs to user " +
               std::to_string(st.st_uid) + ", not to root: the device is not used.";
    ::close(fd);
    return;
  }
  fd_ = fd;
  owner_ = st.st_uid;
}

device_folder::~device_folder() {
  if (fd_ >= 0) ::close(fd_);
}

int device_folder::open_file(const std::string& name, int flags, mode_t mode) const {
  return open_entry(name, flags, mode, others_write);
}

int device_folder::open_medium(const std::string& name, int flags) const {
  return open_entry(name, flags, medium_mode, others_all);
}

void device_folder::keep_medium_private(const std::string& name) const {
  if (!has_file(name)) return;
  const int fd = open_medium(name, O_RDONLY);
  if (fd >= 0) ::close(fd);
}

int device_folder::open_entry(const std::string& name, int flags, mode_t mode,
                              mode_t taken_off) const {
  if (fd_ < 0 || name.empty() || name.find('/') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  fs::entry_rule rule;
  rule.owner = owner_;
  rule.single_link = true;
  fs::guard_result why;
  const int fd = fs::guarded_openat(fd_, name, flags, rule, why, mode);
  if (fd < 0) {
    errno = why.verdict == fs::guard_verdict::missing ? ENOENT
            : why.error != 0                          ? why.error
                                                      : EPERM;
    return -1;
  }
  // What others may write steers nothing of the service's: a file of the folder that its group
  // or others may change (one an older layout left open) is made the owner's alone (a medium
  // also to read), and a file opened to be made has exactly `mode`, whatever the umask.
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    const mode_t wanted = (flags & O_CREAT) ? mode : (st.st_mode & 07777 & ~taken_off);
    if ((st.st_mode & 07777) != wanted) (void)::fchmod(fd, wanted);
  }
  return fd;
}

bool device_folder::has_file(const std::string& name) const {
  struct stat st {};
  return fd_ >= 0 && ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode);
}

bool device_folder::replace_file(const std::string& name, const std::string& bytes) const {
  if (fd_ < 0) return false;
  const std::string fresh = name + ".new";
  // Whatever stands at the fresh name (a file a crash left, anyone's link) goes, unfollowed.
  (void)::unlinkat(fd_, fresh.c_str(), 0);
  const int fd = ::openat(fd_, fresh.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = ::fchmod(fd, 0644) == 0 && os::write_whole(fd, bytes);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::renameat(fd_, fresh.c_str(), fd_, name.c_str()) != 0) {
    (void)::unlinkat(fd_, fresh.c_str(), 0);
    return false;
  }
  return true;
}

bool device_folder::move_file(const std::string& name, const device_folder& to,
                              const std::string& to_name) const {
  return fd_ >= 0 && to.fd_ >= 0 &&
         ::renameat(fd_, name.c_str(), to.fd_, to_name.c_str()) == 0;
}

bool device_folder::truncate_medium(const std::string& name) const {
  const int fd = open_medium(name, O_WRONLY);
  if (fd < 0) return false;
  const bool done = ::ftruncate(fd, 0) == 0;
  ::close(fd);
  return done;
}

}  // namespace qr::scsi
