#include "platform/registry/hive_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/registry/hive_format.h"

namespace qr::reg {
namespace {

constexpr int hive_count = 4;
constexpr const char* machine_state_folder = "/var/lib/quorkeeper/registry";

std::atomic<void (*)()> mid_write_hook{nullptr};

// A file descriptor closed at scope exit.
struct fd_guard {
  int fd = -1;
  ~fd_guard() {
    if (fd >= 0) ::close(fd);
  }
};

result from_errno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return access_denied;
    case ENOSPC:
    case EDQUOT:
      return disk_full;
    case ENOMEM:
      return not_enough_memory;
    default:
      return io_failed;
  }
}

std::string folder_of(hive h) {
  if (const char* root = std::getenv("QR_REGISTRY_ROOT"); root && *root) return root;
  if (h != hive::current_user) return machine_state_folder;
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = std::string(home) + "/.config";
  else
    base = ".config";
  return base + "/quorkeeper/registry";
}

mode_t file_mode(hive h) { return h == hive::current_user ? 0600 : 0644; }

// Creates every folder along `folder` that is missing.
void make_folders(const std::string& folder, mode_t mode) {
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at == folder.size() || folder[at] == '/') ::mkdir(folder.substr(0, at).c_str(), mode);
  }
}

result read_whole(int fd, std::string& text) {
  text.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return from_errno(errno);
    }
    if (n == 0) return ok;
    text.append(buffer, size_t(n));
  }
}

result write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return from_errno(errno);
    }
    data += n;
    size -= size_t(n);
  }
  return ok;
}

// The parsed content of one hive file, and which file it came from.
struct snapshot {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{};
  std::string path;
  std::shared_ptr<const key_node> root;
};

std::mutex snapshot_mutex;
snapshot snapshots[hive_count];

bool same_file(const snapshot& s, const std::string& path, const struct stat& st) {
  return s.root && s.path == path && s.dev == st.st_dev && s.ino == st.st_ino &&
         s.size == st.st_size && s.mtime.tv_sec == st.st_mtim.tv_sec &&
         s.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// Reads and parses the hive file at `path`, reusing the snapshot when the file is unchanged.
result load(hive h, const std::string& path, std::shared_ptr<const key_node>& root) {
  fd_guard file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      root = std::make_shared<const key_node>();
      return ok;
    }
    return from_errno(errno);
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return from_errno(errno);
  snapshot& cached = snapshots[int(h)];
  {
    std::lock_guard lock(snapshot_mutex);
    if (same_file(cached, path, st)) {
      root = cached.root;
      return ok;
    }
  }
  std::string text;
  if (result r = read_whole(file.fd, text); r != ok) return r;
  auto parsed = std::make_shared<key_node>();
  if (!read_hive_text(text, *parsed)) return bad_database;
  root = parsed;
  std::lock_guard lock(snapshot_mutex);
  cached = snapshot{st.st_dev, st.st_ino, st.st_size, st.st_mtim, path, root};
  return ok;
}

result store(hive h, const std::string& path, const key_node& root) {
  const std::string text = write_hive_text(root);
  const std::string temp = path + ".new";
  fd_guard file{::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, file_mode(h))};
  if (file.fd < 0) return from_errno(errno);
  ::fchmod(file.fd, file_mode(h));  // a stray ".new" from another umask keeps its mode
  const size_t half = text.size() / 2;
  if (result r = write_all(file.fd, text.data(), half); r != ok) return r;
  if (auto hook = mid_write_hook.load()) hook();
  if (result r = write_all(file.fd, text.data() + half, text.size() - half); r != ok) return r;
  if (::fsync(file.fd) != 0) return from_errno(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return from_errno(errno);
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  fd_guard dir{::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd >= 0) ::fsync(dir.fd);
  return ok;
}

}  // namespace

const char* hive_name(hive h) {
  switch (h) {
    case hive::local_machine: return "HKEY_LOCAL_MACHINE";
    case hive::current_user: return "HKEY_CURRENT_USER";
    case hive::classes_root: return "HKEY_CLASSES_ROOT";
    case hive::users: return "HKEY_USERS";
  }
  return "";
}

std::string hive_file_path(hive h) { return folder_of(h) + "/" + hive_name(h) + ".reg"; }

result read_hive(hive h, std::shared_ptr<const key_node>& root) {
  return load(h, hive_file_path(h), root);
}

result update_hive(hive h, const hive_change& change) {
  const std::string folder = folder_of(h);
  make_folders(folder, h == hive::current_user ? 0700 : 0755);
  const std::string path = hive_file_path(h);
  fd_guard lock{::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, file_mode(h))};
  if (lock.fd < 0) return from_errno(errno);
  while (::flock(lock.fd, LOCK_EX) != 0) {
    if (errno != EINTR) return from_errno(errno);
  }
  std::shared_ptr<const key_node> current;
  if (result r = load(h, path, current); r != ok) return r;
  key_node copy(*current);
  bool changed = false;
  if (result r = change(copy, changed); r != ok || !changed) return r;
  return store(h, path, copy);
}

namespace testing {
void set_mid_write_hook(void (*hook)()) { mid_write_hook = hook; }
}  // namespace testing

}  // namespace qr::reg
