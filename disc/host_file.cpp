#include "disc/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/drive_open.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "platform/os/whole_write.h"
#include "platform/security/thread_identity.h"

namespace qr::disc {

namespace {

bool same_regular_file(int fd, const struct stat& expected) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == expected.st_dev &&
         st.st_ino == expected.st_ino;
}

// Runs `act` with the folder of `path` and the file's name in it; false when refused. The
// folder is opened with the calling thread's rights (so it is one its user may reach by that
// path) and used only when it is that user's own (the service's own on its own threads): the
// service makes and opens its copies below this descriptor, so a link or a folder of
// another's, root's included, on the way never leads the service's rights elsewhere.
template <class Act>
bool in_service_copy_folder(const std::string& path, Act act) {
  std::string host;
  if (fs::to_host_path(fs::from_utf8(path), host) != fs::ok) return false;
  const size_t slash = host.rfind('/');
  if (slash == std::string::npos || slash + 1 == host.size()) return false;
  const std::string parent = slash == 0 ? std::string("/") : host.substr(0, slash);
  const int folder = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  struct stat st {};
  const bool usable = ::fstat(folder, &st) == 0 && st.st_uid == ::geteuid();
  if (usable) act(folder, host.c_str() + slash + 1);
  ::close(folder);
  return usable;
}

}  // namespace

bool host_file::OpenRead(const std::string& path) {
  Close();
  const std::u16string wide = fs::from_utf8(path);
  // Only a regular file is opened: a named pipe would wait for a writer for ever, and a
  // device or a socket holds no file data (opening a device may even act on it). The kind is
  // read through a descriptor that opens nothing; the open that follows must not wait either
  // and must find the same file, or it is refused.
  int probe = -1;
  if (fs::open_in_drive(wide, O_PATH | O_NOFOLLOW, probe) != fs::ok) return false;
  struct stat st {};
  const bool regular = ::fstat(probe, &st) == 0 && S_ISREG(st.st_mode);
  ::close(probe);
  if (!regular ||
      fs::open_in_drive(wide, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, fd_) != fs::ok)
    return false;
  if (!same_regular_file(fd_, st)) Close();
  return IsOpen();
}

bool host_file::CreateServiceCopy(const std::string& path) {
  Close();
  return in_service_copy_folder(path, [this](int folder, const char* name) {
    // A stale copy goes first, with the rights of the user the folder serves: in a folder she
    // may not remove names from, the create below fails rather than the service removing them.
    ::unlinkat(folder, name, 0);
    const sec::service_scope as_service;
    fd_ = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }) && IsOpen();
}

bool host_file::OpenServiceCopy(const std::string& path) {
  Close();
  return in_service_copy_folder(path, [this](int folder, const char* name) {
    const sec::service_scope as_service;
    // What stands at the name is looked at through a descriptor that opens nothing: only the
    // service's own regular file of one name is opened, so nothing the folder's user put
    // there (her file, a pipe, a second name of another) is read or acted on.
    const int probe = ::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    const bool own = probe >= 0 && ::fstat(probe, &st) == 0 && S_ISREG(st.st_mode) &&
                     st.st_uid == ::geteuid() && st.st_nlink == 1;
    if (probe >= 0) ::close(probe);
    if (own) fd_ = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ >= 0 && !same_regular_file(fd_, st)) Close();
  }) && IsOpen();
}

bool host_file::CreatePrivate(const std::string& path) {
  Close();
  const std::u16string wide = fs::from_utf8(path);
  // A stale file (or a link planted in its place) goes first, so the exclusive create below
  // makes a file of our own with owner-only rights from the start.
  fs::delete_file(wide);
  return fs::open_in_drive(wide, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, fd_, 0600) == fs::ok;
}

void host_file::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

size_t host_file::Read(void* buffer, size_t n) {
  if (fd_ < 0) return 0;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, n);
    if (got >= 0) return size_t(got);
    if (errno != EINTR) return 0;
  }
}

bool host_file::ReadAt(uint64_t offset, void* buffer, size_t n) {
  if (fd_ < 0) return false;
  size_t done = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (done < n) {
    const ssize_t got = ::pread(fd_, bytes + done, n - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += size_t(got);
  }
  return true;
}

bool host_file::Write(const void* buffer, size_t n) {
  return fd_ >= 0 && os::write_whole(fd_, buffer, n);
}

uint64_t host_file::Length() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return uint64_t(st.st_size);
}

bool host_file::Identity(uint64_t& id, uint64_t& length) const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  id = uint64_t(st.st_ino);
  length = uint64_t(st.st_size);
  return true;
}

bool host_file::Delete(const std::string& path) {
  return fs::delete_file(fs::from_utf8(path)) == fs::ok;
}

}  // namespace qr::disc
