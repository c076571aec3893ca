/*
 * Replaces, creates and reads whole files by path. Both writers go through store, which opens the
 * folder once and does the rest relative to that descriptor: it looks at what holds the name,
 * fills a temporary file, and renames that onto the name as the last step, so a failure before
 * then leaves the name as it was. Reading takes regular files only and gathers them in blocks
 * under a size limit. Outcomes travel as enum values, which the two text functions turn into
 * messages for the user.
 */
#include "desktop/app/private_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/fs/guarded_open.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "platform/os/whole_write.h"

namespace qr::desktop {
namespace {

// Closes its descriptor on every way out of the function; a negative one, from a failed open, is
// left alone. It must not be copied, or both copies would close the same number.
struct fd_guard {
  int fd = -1;
  ~fd_guard() {
    if (fd >= 0) ::close(fd);
  }
};

// Folder and leaf of a host path.
bool split(const std::string& host, std::string& folder, std::string& leaf) {
  // "/a/b.xml" gives "/a" and "b.xml"; "/b.xml" gives "/", since cutting at position 0 would leave
  // an empty folder. An empty path and "/a/" have no leaf and are refused.
  const size_t slash = host.rfind('/');
  if (slash == std::string::npos || slash + 1 == host.size()) return false;
  folder = slash == 0 ? "/" : host.substr(0, slash);
  leaf = host.substr(slash + 1);
  return true;
}

// What may be done with the present entry of that name.
write_result check_present(int dir, const std::string& leaf) {
  struct stat st {};
  // The link itself is looked at, so its own owner counts, not its target's. A free name answers
  // written, which here means only that the write may go ahead.
  if (::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? write_result::written : write_result::failed;
  // This holds for root too: the rename would succeed there, so this test is what keeps another
  // user's file.
  if (st.st_uid != ::geteuid()) return write_result::foreign_owner;
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return write_result::not_a_file;
  return write_result::written;
}

// A fresh temporary file beside the name, created exclusively with `mode`.
int create_temporary(int dir, const std::string& leaf, unsigned mode, std::string& name) {
  std::random_device random;
  // Only a taken name is worth another try; after any other error the caller gets -1 with errno as
  // openat left it.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", unsigned(random()));
    // For "job.xml" and the random number 0x1a2b the name is ".job.xml.00001a2b.new". Cutting the
    // leaf to 200 bytes keeps the whole within 214, below the usual limit of 255.
    name = "." + leaf.substr(0, 200) + suffix + ".new";
    const int fd = ::openat(dir, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) {
      if (fd >= 0) ::fchmod(fd, mode);  // the umask may have taken bits the file needs
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

write_result store(std::string_view path, std::string_view bytes, unsigned mode, bool replace) {
  std::string folder, leaf;
  if (!split(host_path_of(path), folder, leaf)) {
    errno = EINVAL;
    return write_result::failed;
  }
  fd_guard dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return write_result::failed;
  if (const write_result r = check_present(dir.fd, leaf); r != write_result::written) return r;
  std::string temporary;
  fd_guard file{create_temporary(dir.fd, leaf, mode, temporary)};
  if (file.fd < 0) return write_result::failed;
  // The content is synced before the rename; otherwise a crash could leave the name on a file
  // whose data never reached the disk.
  bool ok = os::write_whole(file.fd, bytes) && ::fsync(file.fd) == 0;
  if (ok) {
    // With RENAME_NOREPLACE the kernel tests and renames in one step, so a name taken since
    // check_present ends in EEXIST instead of being overwritten.
    const unsigned flags = replace ? 0 : RENAME_NOREPLACE;
    ok = ::syscall(SYS_renameat2, dir.fd, temporary.c_str(), dir.fd, leaf.c_str(), flags) == 0;
  }
  if (ok) return write_result::written;
  // Kept aside because removing the temporary file can change errno, which the tests below and the
  // caller rely on.
  const int error = errno;
  ::unlinkat(dir.fd, temporary.c_str(), 0);
  errno = error;
  if (error == EEXIST) return write_result::exists;
  // The sticky folder refused to replace another member's file.
  if (error == EPERM || error == EACCES) return check_present(dir.fd, leaf) == write_result::foreign_owner
                                                    ? write_result::foreign_owner
                                                    : write_result::failed;
  return write_result::failed;
}

}  // namespace

std::string host_path_of(std::string_view path) {
  // The leading slash alone decides. Anything else goes through the drive map, and when that fails
  // the empty result is turned down by split and by read_private_file.
  if (!path.empty() && path.front() == '/') return std::string(path);
  std::string host;
  if (fs::to_host_path(fs::from_utf8(path), host) != fs::ok) return {};
  return host;
}

write_result write_private_file(std::string_view path, std::string_view bytes, unsigned mode) {
  return store(path, bytes, mode, true);
}

write_result create_new_file(std::string_view path, std::string_view bytes, unsigned mode) {
  struct stat st {};
  // store alone would let the user's own file pass its check and would call another's
  // foreign_owner; here any entry, even a dangling link, answers exists before a temporary file is
  // made.
  if (::fstatat(AT_FDCWD, host_path_of(path).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return write_result::exists;
  return store(path, bytes, mode, false);
}

std::string write_failure_text(write_result result, std::string_view path) {
  const std::string name(path);
  switch (result) {
    case write_result::written:
      return {};
    case write_result::foreign_owner:
      return "The file " + name + " belongs to another user and was not replaced.";
    case write_result::not_a_file:
      return "The name " + name + " is taken by a folder or a special file; nothing was written.";
    case write_result::exists:
      return "The file " + name + " already exists and was not replaced.";
    case write_result::failed:
      break;
  }
  return "Unable to write the file " + name + ".";
}

read_result read_private_file(std::string_view path, std::string& bytes, size_t limit) {
  // A failure inside the read loop can leave the blocks gathered so far, so the content counts
  // only when the answer is read.
  bytes.clear();
  const std::string host = host_path_of(path);
  if (host.empty()) return read_result::missing;
  // A FIFO planted at the name would otherwise block the open until someone writes to it.
  fs::guard_result why;
  fd_guard file{fs::open_regular_file(host, O_RDONLY, why)};
  if (file.fd < 0) {
    // ENOTDIR means a part of the path before the last is not a folder, so nothing can have that
    // name.
    if (why.verdict == fs::guard_verdict::missing || why.error == ENOTDIR)
      return read_result::missing;
    if (why.verdict == fs::guard_verdict::wrong_kind) return read_result::not_a_file;
    errno = why.error;
    return read_result::failed;
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return read_result::failed;
  // Exactly limit bytes still pass. Refusing by status first spares reading a large file only to
  // drop it.
  if (uint64_t(st.st_size) > limit) return read_result::too_large;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    // A signal came before any data was transferred, so reading again loses nothing.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return read_result::failed;
    if (n == 0) return read_result::read;
    if (bytes.size() + size_t(n) > limit) return read_result::too_large;  // it grew meanwhile
    bytes.append(buffer, size_t(n));
  }
}

bool read_whole_file(std::string_view path, std::string& bytes) {
  return read_private_file(path, bytes) == read_result::read;
}

std::string read_failure_text(read_result result, std::string_view path) {
  const std::string name(path);
  switch (result) {
    case read_result::read:
      return {};
    case read_result::missing:
      return "The file " + name + " does not exist.";
    case read_result::not_a_file:
      return "The name " + name + " is taken by a folder or a special file, not a file.";
    case read_result::too_large:
      return "The file " + name + " is too large to be one of the program's files.";
    case read_result::failed:
      break;
  }
  return "Unable to read the file " + name + ".";
}

}  // namespace qr::desktop
