#include "platform/fs/pending_renames.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/fs/path_mapping.h"
#include "platform/fs/special_folders.h"
#include "platform/os/whole_write.h"

namespace qr::fs {
namespace {

// The list file, opened and locked for the life of the object.
class locked_list {
 public:
  // The program folder is open to its users: a link in the list's place is never followed.
  locked_list()
      : fd_(::open(pending_renames_path().c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                   0600)) {
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~locked_list() {
    if (fd_ >= 0) ::close(fd_);
  }
  locked_list(const locked_list&) = delete;
  locked_list& operator=(const locked_list&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

bool is_absolute(const std::string& host_path) {
  return !host_path.empty() && host_path.front() == '/';
}

}  // namespace

std::string pending_renames_path() { return program_folder_host() + "/" + pending_renames_name; }

result schedule_replace_at_restart(std::u16string_view source, std::u16string_view target) {
  std::string from, to;
  if (result r = to_host_path(source, from); r != ok) return r;
  if (!target.empty()) {
    if (result r = to_host_path(target, to); r != ok) return r;
  }
  // to_host_path joins a relative path to the current directory; never record one it did not.
  if (!is_absolute(from) || (!target.empty() && !is_absolute(to))) return invalid_drive;
  locked_list list;
  if (list.fd() < 0) return from_errno(errno);
  if (::lseek(list.fd(), 0, SEEK_END) < 0) return from_errno(errno);
  std::string record = from;
  record.push_back('\0');
  record += to;
  record.push_back('\0');
  if (!os::write_whole(list.fd(), record) || ::fsync(list.fd()) != 0) return from_errno(errno);
  return ok;
}

int apply_pending_renames() {
  locked_list list;
  if (list.fd() < 0) return 0;
  std::string data;
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(list.fd(), buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) data.append(buffer, size_t(n));
  int failed = 0;
  size_t at = 0;
  while (at < data.size()) {
    const size_t source_end = data.find('\0', at);
    const size_t target_end =
        source_end == std::string::npos ? std::string::npos : data.find('\0', source_end + 1);
    if (target_end == std::string::npos) {
      ++failed;  // a torn last record
      break;
    }
    const std::string source = data.substr(at, source_end - at);
    const std::string target = data.substr(source_end + 1, target_end - source_end - 1);
    // A relative path would name a file in whatever directory the service started in.
    const bool absolute = is_absolute(source) && (target.empty() || is_absolute(target));
    const int r = !absolute        ? -1
                  : target.empty() ? ::unlink(source.c_str())
                                   : ::rename(source.c_str(), target.c_str());
    if (r != 0) ++failed;
    at = target_end + 1;
  }
  if (::ftruncate(list.fd(), 0) == 0) ::fsync(list.fd());
  return failed;
}

}  // namespace qr::fs
