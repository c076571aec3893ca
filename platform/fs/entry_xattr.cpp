#include "platform/fs/entry_xattr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace qr::fs {
namespace {

// The calls' numbers, one table for every architecture since Linux 6.13; this system's
// headers predate them.
constexpr long nr_setxattrat = 463;
constexpr long nr_getxattrat = 464;
constexpr long nr_removexattrat = 466;

struct xattr_args {
  uint64_t value = 0;
  uint32_t size = 0;
  uint32_t flags = 0;
};

// Set once the kernel (or a sandbox) has refused the calls: every entry then goes by path.
std::atomic<bool> at_calls_refused{false};

// Runs `at` when the entry is named through its folder, else (or when the calls are refused)
// `by_path`. A refusal may read as EPERM in a sandbox, as may a genuine answer (an attribute
// of a link, a file not the caller's): the path then says which it was.
template <typename At, typename ByPath>
auto through_folder(const entry_ref& entry, At at, ByPath by_path) -> decltype(by_path()) {
  if (entry.folder < 0 || entry.name == nullptr || at_calls_refused.load(std::memory_order_relaxed))
    return by_path();
  const auto answer = at();
  if (answer >= 0) return answer;
  const int error = errno;
  if ((error != ENOSYS && error != EPERM) || *entry.host_path == '\0') {
    errno = error;
    return answer;
  }
  const auto again = by_path();
  if (error == ENOSYS || again >= 0) at_calls_refused.store(true, std::memory_order_relaxed);
  return again;
}

}  // namespace

std::string entry_ref::leaf() const {
  if (name != nullptr) return name;
  const char* slash = std::strrchr(host_path, '/');
  return slash ? std::string(slash + 1) : std::string(host_path);
}

ssize_t get_entry_xattr(const entry_ref& entry, const char* attribute, void* value, size_t size) {
  return through_folder(
      entry,
      [&] {
        xattr_args args{uint64_t(uintptr_t(value)), uint32_t(size), 0};
        return ssize_t(::syscall(nr_getxattrat, entry.folder, entry.name, AT_SYMLINK_NOFOLLOW,
                                 attribute, &args, sizeof args));
      },
      [&] { return ::lgetxattr(entry.host_path, attribute, value, size); });
}

int set_entry_xattr(const entry_ref& entry, const char* attribute, const void* value, size_t size,
                    int flags) {
  return through_folder(
      entry,
      [&] {
        xattr_args args{uint64_t(uintptr_t(value)), uint32_t(size), uint32_t(flags)};
        return int(::syscall(nr_setxattrat, entry.folder, entry.name, AT_SYMLINK_NOFOLLOW,
                             attribute, &args, sizeof args));
      },
      [&] { return ::lsetxattr(entry.host_path, attribute, value, size, flags); });
}

int remove_entry_xattr(const entry_ref& entry, const char* attribute) {
  return through_folder(
      entry,
      [&] {
        return int(::syscall(nr_removexattrat, entry.folder, entry.name, AT_SYMLINK_NOFOLLOW,
                             attribute));
      },
      [&] { return ::lremovexattr(entry.host_path, attribute); });
}

int entry_status(const entry_ref& entry, struct stat& st) {
  return entry.folder >= 0 && entry.name != nullptr
             ? ::fstatat(entry.folder, entry.name, &st, AT_SYMLINK_NOFOLLOW)
             : ::lstat(entry.host_path, &st);
}

int change_entry_mode(const entry_ref& entry, mode_t mode) {
  return entry.folder >= 0 && entry.name != nullptr ? ::fchmodat(entry.folder, entry.name, mode, 0)
                                                    : ::chmod(entry.host_path, mode);
}

}  // namespace qr::fs
