#include "platform/fs/guarded_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/fs/special_folders.h"

namespace qr::fs {
namespace {

// How often a lookup is tried again when the kernel saw a rename race during it.
constexpr int race_retries = 16;

// One step at a time, for kernels without openat2: each folder opened without following,
// relative to the one before it.
int walk_without_links(int base, std::string_view relative, int flags, mode_t mode) {
  int folder = ::fcntl(base, F_DUPFD_CLOEXEC, 0);
  size_t at = 0;
  while (folder >= 0) {
    const size_t slash = relative.find('/', at);
    const std::string name(
        relative.substr(at, slash == std::string_view::npos ? slash : slash - at));
    at = slash == std::string_view::npos ? relative.size() : slash + 1;
    const bool last = relative.find_first_not_of('/', at) == std::string_view::npos;
    if ((name.empty() || name == ".") && !last) continue;
    if (name == ".." || name.empty()) {
      ::close(folder);
      errno = name.empty() ? ENOENT : ELOOP;
      return -1;
    }
    const int next = last ? ::openat(folder, name.c_str(), flags | O_NOFOLLOW, mode)
                          : ::openat(folder, name.c_str(),
                                     O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int error = errno;
    // A link as a step is named a link whatever the open made of it (a link as a folder on
    // the way fails O_DIRECTORY as no folder), as openat2's RESOLVE_NO_SYMLINKS names it.
    struct stat st {};
    if (next < 0 && ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
      error = ELOOP;
    ::close(folder);
    if (last || next < 0) {
      errno = error;
      return next;
    }
    folder = next;
  }
  return -1;
}

bool names_parent(std::string_view relative) {
  size_t at = 0;
  while (at <= relative.size()) {
    const size_t slash = relative.find('/', at);
    const size_t end = slash == std::string_view::npos ? relative.size() : slash;
    if (relative.substr(at, end - at) == "..") return true;
    at = end + 1;
  }
  return false;
}

// What stands at `relative` below `base`, looked at without following a link at any step:
// a refusal's message must not describe what a link leads to.
bool stat_without_links(int base, std::string_view relative, struct stat& st) {
  while (relative.size() > 1 && relative.back() == '/') relative.remove_suffix(1);
  const size_t slash = relative.rfind('/');
  const std::string name(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
  if (name.empty() || name == "..") return false;
  if (slash == std::string_view::npos)
    return ::fstatat(base, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  const int parent =
      open_without_links(base, relative.substr(0, slash), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return false;
  const bool found = ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  ::close(parent);
  return found;
}

guard_result refusal(guard_verdict verdict, int error = 0) {
  guard_result r;
  r.verdict = verdict;
  r.error = error;
  return r;
}

guard_result from_open_errno(int error) {
  switch (error) {
    case ENOENT: return refusal(guard_verdict::missing, error);
    case ELOOP:
    case EXDEV: return refusal(guard_verdict::link, error);
    // A step that is no folder, a folder where a file was asked, a pipe without a writer
    // opened for writing, a device without its driver.
    case ENOTDIR:
    case EISDIR:
    case ENXIO:
    case ENODEV: return refusal(guard_verdict::wrong_kind, error);
    default: return refusal(guard_verdict::failed, error);
  }
}

guard_result check(const struct stat& st, const entry_rule& rule) {
  const bool kind_ok = rule.kind == entry_kind::file ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode);
  if (!kind_ok) {
    guard_result r = refusal(guard_verdict::wrong_kind);
    r.found = st.st_mode;
    return r;
  }
  if (rule.owner != any_owner && st.st_uid != rule.owner) {
    guard_result r = refusal(guard_verdict::foreign_owner);
    r.owner = st.st_uid;
    return r;
  }
  if (rule.owner_writes_alone && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return refusal(guard_verdict::shared_write);
  if (rule.single_link && rule.kind == entry_kind::file && st.st_nlink > 1)
    return refusal(guard_verdict::more_links);
  return {};
}

// Checks an opened descriptor against the rule; closes it when it fails.
int checked(int fd, const entry_rule& rule, guard_result& why) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    why = refusal(guard_verdict::failed, errno);
  } else {
    why = check(st, rule);
  }
  if (why.verdict != guard_verdict::ok) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A checked regular file made blocking again for its reads and writes, and emptied only now
// that it passed: a hard link to another's file must not be cut short by the open that
// refuses it.
int ready_file(int fd, bool truncate, guard_result& why) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (truncate && ::ftruncate(fd, 0) != 0) {
    why = refusal(guard_verdict::failed, errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

const char* kind_text(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISREG(mode)) return "a file";
  return "something else";
}

}  // namespace

int open_without_links(int base, std::string_view relative, int flags, mode_t mode) {
  if (names_parent(relative)) {
    errno = ELOOP;
    return -1;
  }
  const std::string path(relative.empty() ? "." : relative);
  open_how how{};
  how.flags = uint64_t(flags | O_CLOEXEC);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd = -1;
  for (int attempt = 0; attempt <= race_retries; ++attempt) {
    fd = ::syscall(SYS_openat2, base, path.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != EAGAIN) break;
  }
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return int(fd);
  // No openat2 here (an old kernel, or a sandbox that refuses the call).
  return walk_without_links(base, path, flags | O_CLOEXEC, mode);
}

int guarded_openat(int base, std::string_view relative, int flags, const entry_rule& rule,
                   guard_result& why, mode_t mode) {
  const bool truncate = (flags & O_TRUNC) != 0;
  flags = (flags & ~O_TRUNC) | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
  if (rule.kind == entry_kind::folder) flags |= O_DIRECTORY;
  const int fd = open_without_links(base, relative, flags, mode);
  if (fd < 0) {
    why = from_open_errno(errno);
    // O_DIRECTORY meets a link to a folder as no folder: name it a link.
    struct stat st {};
    if (why.verdict == guard_verdict::wrong_kind && !relative.empty() &&
        stat_without_links(base, relative, st)) {
      why.found = st.st_mode;
      if (S_ISLNK(st.st_mode)) {
        why.verdict = guard_verdict::link;
        why.error = ELOOP;  // as a link on the way is told
      }
    }
    return -1;
  }
  if (checked(fd, rule, why) < 0) return -1;
  return rule.kind == entry_kind::file ? ready_file(fd, truncate, why) : fd;
}

int guarded_open(const std::string& host_path, int flags, const entry_rule& rule,
                 guard_result& why, mode_t mode) {
  std::string trusted = program_folder_host();
  while (trusted.size() > 1 && trusted.back() == '/') trusted.pop_back();
  if (trusted.empty() || host_path.size() <= trusted.size() + 1 ||
      host_path.compare(0, trusted.size(), trusted) != 0 || host_path[trusted.size()] != '/')
    trusted = "/";
  const int base = ::open(trusted.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (base < 0) {
    why = from_open_errno(errno);
    return -1;
  }
  size_t rest = trusted == "/" ? 0 : trusted.size();
  while (rest < host_path.size() && host_path[rest] == '/') ++rest;
  const int fd = guarded_openat(base, std::string_view(host_path).substr(rest), flags, rule, why,
                                mode);
  ::close(base);
  return fd;
}

int open_regular_file(const std::string& host_path, int flags, guard_result& why, mode_t mode) {
  const bool truncate = (flags & O_TRUNC) != 0;
  const int fd = ::open(host_path.c_str(),
                        (flags & ~O_TRUNC) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
  if (fd < 0) {
    why = from_open_errno(errno);
    struct stat st {};
    if (why.verdict == guard_verdict::wrong_kind && ::stat(host_path.c_str(), &st) == 0)
      why.found = st.st_mode;
    return -1;
  }
  return keep_regular_file(fd, truncate, why);
}

int keep_regular_file(int fd, bool truncate, guard_result& why) {
  return keep_checked_file(fd, entry_rule{}, truncate, why);
}

int keep_checked_file(int fd, const entry_rule& rule, bool truncate, guard_result& why) {
  if (checked(fd, rule, why) < 0) return -1;
  return ready_file(fd, truncate, why);
}

guard_result refusal_of_open(int error) { return from_open_errno(error); }

int guarded_make_folder(int base, std::string_view name, mode_t mode, const entry_rule& rule,
                        guard_result& why) {
  entry_rule folder_rule = rule;
  folder_rule.kind = entry_kind::folder;
  const std::string step(name);
  if (step.empty() || step.find('/') != std::string::npos || step == "." || step == "..") {
    why = refusal(guard_verdict::failed, EINVAL);
    return -1;
  }
  // Made without rights for anyone, so nobody reaches it before its mode is set.
  const bool made = ::mkdirat(base, step.c_str(), 0700) == 0;
  if (!made && errno != EEXIST) {
    why = from_open_errno(errno);
    return -1;
  }
  const int fd = guarded_openat(base, step, O_RDONLY, made ? entry_rule{entry_kind::folder} : folder_rule, why);
  if (fd < 0 || !made) return fd;
  if (::fchmod(fd, mode) != 0) {
    why = refusal(guard_verdict::failed, errno);
    ::close(fd);
    return -1;
  }
  return checked(fd, folder_rule, why);
}

std::string guard_message(const guard_result& why, std::string_view path) {
  const std::string name(path);
  switch (why.verdict) {
    case guard_verdict::ok: return "";
    case guard_verdict::missing: return name + " does not exist.";
    case guard_verdict::link:
      return name + " is reached through a symbolic link, which is never followed here.";
    case guard_verdict::wrong_kind:
      if (why.found != 0)
        return name + " is " + kind_text(why.found) + ", not " +
               (S_ISDIR(why.found) ? "a file" : "the file or folder expected") +
               ": it was not opened.";
      return name + " is not the file or folder expected: it was not opened.";
    case guard_verdict::foreign_owner:
      return name + " belongs to user " + std::to_string(why.owner) +
             ", not to its expected owner: it was not used.";
    case guard_verdict::shared_write:
      return name + " may be written by others than its owner: it was not used.";
    case guard_verdict::more_links:
      return name + " has another name (a hard link): it was not used.";
    case guard_verdict::failed: return name + ": " + std::strerror(why.error);
  }
  return name;
}

}  // namespace qr::fs
