#include "platform/xbase/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/fs/program_folder_layout.h"
#include "platform/xbase/codes.h"

namespace qr::xbase {

file_descriptor& file_descriptor::operator=(file_descriptor&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

int file_descriptor::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void file_descriptor::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int read_at(int fd, void* buffer, size_t size, uint64_t offset, size_t& got) {
  got = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  while (got < size) {
    ssize_t n = ::pread(fd, p + got, size - got, off_t(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return code::err_read;
    }
    if (n == 0) break;
    got += size_t(n);
  }
  return code::success;
}

int read_exact(int fd, void* buffer, size_t size, uint64_t offset) {
  size_t got = 0;
  int rc = read_at(fd, buffer, size, offset, got);
  if (rc != code::success) return rc;
  return got == size ? code::success : code::err_corrupt;
}

int write_at(int fd, const void* buffer, size_t size, uint64_t offset) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(fd, p + done, size - done, off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return code::err_write;
    }
    if (n == 0) return code::err_write;
    done += size_t(n);
  }
  return code::success;
}

int file_size(int fd, uint64_t& size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return code::err_read;
  size = uint64_t(st.st_size);
  return code::success;
}

int truncate_file(int fd, uint64_t size) {
  while (::ftruncate(fd, off_t(size)) != 0) {
    if (errno != EINTR) return code::err_write;
  }
  return code::success;
}

namespace {

// Opens `path` with `flags` (O_RDONLY or O_RDWR), without following a link and without
// waiting: a named pipe without a writer would hold the open (and every later use) forever.
// Once it is known to be a regular file, its reads and writes block as usual. -1 with errno.
int open_regular(const std::filesystem::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

}  // namespace

int open_shared(const std::filesystem::path& path, open_access access, file_descriptor& out,
                bool& writable) {
  // Tables lie in a folder every user of the system may write: a table is never a link, which
  // would lead the service's writes to whatever file it points at.
  int fd = access == open_access::read_write ? open_regular(path, O_RDWR) : -1;
  writable = fd >= 0;
  if (fd < 0 && (access == open_access::read_only || errno == EACCES || errno == EROFS ||
                 errno == EPERM))
    fd = open_regular(path, O_RDONLY);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? code::not_found : code::err_open;
  out.reset(fd);
  return code::success;
}

int create_shared_file(const std::filesystem::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, fs::shared_file_mode);
  // The umask may have taken the group's bits.
  if (fd >= 0 && ::fchmod(fd, fs::shared_file_mode) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(path.c_str());
    errno = error;
    return -1;
  }
  return fd;
}

int create_temporary_beside(const std::filesystem::path& final_path, file_descriptor& out,
                            std::filesystem::path& temp_path) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = final_path;
    candidate += std::string(temporary_infix) + std::to_string(::getpid()) + "-" +
                 std::to_string(counter++);
    const int fd = create_shared_file(candidate, O_RDWR);
    if (fd >= 0) {
      out.reset(fd);
      temp_path = candidate;
      return code::success;
    }
    if (errno != EEXIST) return code::err_create;
  }
  return code::err_create;
}

}  // namespace qr::xbase
