#include "platform/sync/folder_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace qr::sync::detail {
namespace {

constexpr char gate_name[] = ".qr-gate";

std::mutex cache_mutex;
std::map<std::string, std::shared_ptr<object_folder>>& cache() {
  static auto* folders = new std::map<std::string, std::shared_ptr<object_folder>>;
  return *folders;
}

status refuse(std::string* problem, const folder_place& place, const std::string& why,
              status result = status::folder_unusable) {
  if (problem) *problem = place.what + ", " + place.path() + ", " + why;
  return result;
}

std::string errno_text(int e) {
  if (e == ELOOP || e == ENOTDIR) return "is no folder of its own (a link, or a file on its way)";
  if (e == ENOENT) return "does not exist";
  return std::string("cannot be opened: ") + std::strerror(e);
}

// Opens `place`'s folder, making the folders below its base when `make`; -1 with errno set.
int open_place(const folder_place& place, bool make) {
  if (place.base.empty() || place.base[0] != '/') {
    errno = ENOENT;
    return -1;
  }
  int fd = ::open(place.base.c_str(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC | (place.below.empty() ? O_NOFOLLOW : 0));
  size_t at = 0;
  while (fd >= 0 && at < place.below.size()) {
    size_t end = place.below.find('/', at);
    if (end == std::string::npos) end = place.below.size();
    const std::string part = place.below.substr(at, end - at);
    at = end + 1;
    if (make && ::mkdirat(fd, part.c_str(), 0700) != 0 && errno != EEXIST) {
      const int e = errno;
      ::close(fd);
      errno = e;
      return -1;
    }
    const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int e = errno;
    ::close(fd);
    errno = e;
    fd = next;
  }
  return fd;
}

// The owner's gate beside the objects, made when missing.
int open_gate(int folder) {
  const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  const int fd = ::openat(folder, gate_name, flags, 0600);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
                  ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

status open_folder_at(const folder_place& place, folder_use use,
                      std::shared_ptr<object_folder>& out, std::string* problem) {
  // Only the user's own folder is made here; the service makes its own at its start.
  const bool make = use == folder_use::write && !place.service;
  const int fd = open_place(place, make);
  if (fd < 0) {
    const int e = errno;
    // A folder of the service's that is not there holds no object (the service is not up).
    const bool absent = e == ENOENT && (place.service || use == folder_use::read);
    return refuse(problem, place, errno_text(e),
                  absent ? status::not_found : status::folder_unusable);
  }
  struct stat st {};
  std::string why;
  status result = status::folder_unusable;
  if (::fstat(fd, &st) != 0) {
    why = std::string("cannot be read: ") + std::strerror(errno);
  } else if ((st.st_mode & 022) != 0) {
    why = "may be written by its group or by other users, who could make names there";
  } else if (use == folder_use::write && st.st_uid != ::geteuid()) {
    why = "belongs to uid " + std::to_string(st.st_uid) + ", not to uid " +
          std::to_string(::geteuid());
    result = place.service ? status::access_denied : status::folder_unusable;
  } else if (use == folder_use::read && st.st_uid != 0 && st.st_uid != ::geteuid()) {
    why = "belongs to uid " + std::to_string(st.st_uid) + ", neither to root nor to this user";
  }
  int gate = -1;
  if (why.empty() && use == folder_use::write && (gate = open_gate(fd)) < 0)
    why = std::string("holds no gate of its owner's (\"") + gate_name + "\")";
  if (!why.empty()) {
    ::close(fd);
    return refuse(problem, place, why, result);
  }
  out = std::make_shared<object_folder>(fd, gate, st.st_uid, place.path());
  return status::ok;
}

object_folder::object_folder(int fd, int gate, uid_t owner, std::string path)
    : fd_(fd), gate_(gate), owner_(owner), path_(std::move(path)), opened_by_(::getpid()) {}

object_folder::~object_folder() {
  if (gate_ >= 0) ::close(gate_);
  ::close(fd_);
}

bool object_folder::current() const {
  struct stat held {}, named {};
  // Still its owner's, and still written by nobody else (a change of mode since is seen here).
  return opened_by_ == ::getpid() && ::fstat(fd_, &held) == 0 && held.st_uid == owner_ &&
         (held.st_mode & 022) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

status open_folder(object_home home, folder_use use, std::shared_ptr<object_folder>& out,
                   std::string* problem) {
  const folder_place place = place_of(home);
  const std::string key = (use == folder_use::write ? "w:" : "r:") + place.path();
  std::lock_guard<std::mutex> guard(cache_mutex);
  std::shared_ptr<object_folder>& known = cache()[key];
  if (known && known->current()) {
    out = known;
    return status::ok;
  }
  known.reset();
  const status result = open_folder_at(place, use, out, problem);
  if (result == status::ok) known = out;
  return result;
}

gate_hold::gate_hold(object_folder& folder) : folder_(folder), local_(folder.gate_mutex_) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  // Only the owner's processes can hold it, each for a few steps.
  while (folder_.gate_ >= 0 && !held_) {
    held_ = ::fcntl(folder_.gate_, F_OFD_SETLKW, &fl) == 0;
    if (!held_ && errno != EINTR) break;
  }
}

gate_hold::~gate_hold() {
  if (!held_) return;
  struct flock fl = {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  ::fcntl(folder_.gate_, F_OFD_SETLK, &fl);
}

}  // namespace qr::sync::detail
