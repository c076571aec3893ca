#include "platform/registry/hive_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/os/user_account.h"
#include "platform/os/whole_write.h"
#include "platform/registry/hive_format.h"
#include "platform/security/trusted_path.h"

namespace qr::reg {
namespace {

constexpr int hive_count = 4;
constexpr const char* installed_program_folder = "/var/lib/quorkeeper";
constexpr const char* machine_folder_name = "/registry";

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

// The user whose environment names the current user's folder: the process's own, taken when
// the layer is loaded. A job thread that took on another user's identity reaches that user's
// hive instead, never the process user's.
const uid_t process_user = ::geteuid();

// The home folder of `uid` from the user database; empty when it has none.
std::string home_of(uid_t uid) {
  const std::optional<os::user_account> account = os::user_account_of(uid);
  return account ? account->home : std::string();
}

std::string folder_of(hive h) {
  const uid_t user = ::geteuid();  // the calling thread's identity
  const char* root = std::getenv("QR_REGISTRY_ROOT");
  if (root && *root) {
    if (h != hive::current_user || user == process_user) return root;
    return std::string(root) + "/users/" + std::to_string(user);
  }
  if (h != hive::current_user) return program_folder() + machine_folder_name;
  std::string base;
  if (user != process_user) {
    // A user without a home folder has no hive of their own to reach.
    const std::string home = home_of(user);
    base = (home.empty() ? std::string("/nonexistent") : home) + "/.config";
  }
  else if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = std::string(home) + "/.config";
  else
    base = ".config";
  return base + "/quorkeeper/registry";
}

mode_t file_mode(hive h) { return h == hive::current_user ? 0600 : 0644; }
constexpr mode_t secrets_mode = 0600;
// Not "<hive>.lock", which earlier versions made readable to all: whoever opened one of those
// may hold it still.
constexpr const char* lock_suffix = ".owner-lock";
constexpr mode_t lock_mode = 0600;

// Each hive has two files, each with its own snapshot slot.
int settings_slot(hive h) { return 2 * int(h); }
int secrets_slot(hive h) { return 2 * int(h) + 1; }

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

// The parsed content of one hive file, and which file it came from.
struct snapshot {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{};
  std::string path;
  std::shared_ptr<const key_node> root;
  hive_damage damage;  // the lines the reading set aside
};

std::mutex snapshot_mutex;
snapshot snapshots[2 * hive_count];

bool same_file(const snapshot& s, const std::string& path, const struct stat& st) {
  return s.root && s.path == path && s.dev == st.st_dev && s.ino == st.st_ino &&
         s.size == st.st_size && s.mtime.tv_sec == st.st_mtim.tv_sec &&
         s.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// A machine-wide hive is taken only from a folder that a user of the system cannot have made
// or filled (sec::trust_problem): the service reads its settings there as root and applies
// the replacements posted there. A user's own hive is that user's business.
bool folder_trusted(hive h) {
  return h == hive::current_user ||
         sec::trust_problem(folder_of(h), sec::path_kind::folder).empty();
}

// Opens a hive or text file for reading without waiting: a pipe at its name would hold every
// reader of the settings until someone wrote to it. Only a regular file is kept (cant_open
// for anything else); the descriptor blocks again for its reads.
result open_for_reading(const std::string& path, fd_guard& file) {
  file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file.fd < 0) return errno == ENOENT || errno == ENOTDIR ? file_not_found : from_errno(errno);
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return from_errno(errno);
  if (!S_ISREG(st.st_mode)) return cant_open;
  ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
  return ok;
}

// Reads and parses the hive file at `path`, reusing the snapshot in `slot` when the file is
// unchanged. A file with lines that cannot be read gives the rest (`damage` says what was
// left out); only a file that is no hive at all is bad_database.
result load(int slot, const std::string& path, std::shared_ptr<const key_node>& root,
            hive_damage* damage = nullptr) {
  if (damage) *damage = {};
  fd_guard file;
  if (result r = open_for_reading(path, file); r != ok) {
    if (r == file_not_found) {
      root = std::make_shared<const key_node>();
      return ok;
    }
    return r;
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return from_errno(errno);
  snapshot& cached = snapshots[slot];
  {
    std::lock_guard lock(snapshot_mutex);
    if (same_file(cached, path, st)) {
      root = cached.root;
      if (damage) *damage = cached.damage;
      return ok;
    }
  }
  std::string text;
  if (result r = read_whole(file.fd, text); r != ok) return r;
  auto parsed = std::make_shared<key_node>();
  hive_damage found;
  if (!read_hive_text(text, *parsed)) {
    parsed = std::make_shared<key_node>();
    if (!read_hive_text_keeping(text, *parsed, found)) return bad_database;
  }
  root = parsed;
  if (damage) *damage = found;
  std::lock_guard lock(snapshot_mutex);
  cached = snapshot{st.st_dev, st.st_ino, st.st_size, st.st_mtim, path, root, found};
  return ok;
}

result store_text(const std::string& path, mode_t mode, const std::string& text) {
  const std::string temp = path + ".new";
  // A stray ".new" left by a killed writer may have been opened by a reader while it had a
  // wider mode, so it is never reused: the new file is a fresh one, with its final mode (or a
  // narrower one, from the umask) before it holds a byte.
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return from_errno(errno);
  fd_guard file{::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode)};
  if (file.fd < 0) return from_errno(errno);
  ::fchmod(file.fd, mode);  // widen what the umask took
  const size_t half = text.size() / 2;
  if (!os::write_whole(file.fd, text.data(), half)) return from_errno(errno);
  if (auto hook = mid_write_hook.load()) hook();
  if (!os::write_whole(file.fd, text.data() + half, text.size() - half)) return from_errno(errno);
  if (::fsync(file.fd) != 0) return from_errno(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return from_errno(errno);
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  fd_guard dir{::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd >= 0) ::fsync(dir.fd);
  return ok;
}

// Keeps `root`, just stored at `path` under the hive's lock, as the snapshot of `slot`, so
// that the next read does not parse what this process wrote.
void keep_snapshot(int slot, const std::string& path, std::shared_ptr<const key_node> root) {
  struct stat st {};
  std::lock_guard lock(snapshot_mutex);
  if (::stat(path.c_str(), &st) != 0) {
    snapshots[slot] = snapshot{};
    return;
  }
  snapshots[slot] = snapshot{st.st_dev, st.st_ino, st.st_size, st.st_mtim, path, std::move(root), {}};
}

// Before a damaged hive file is replaced by what could be read of it, its bytes go whole to a
// free name beside it ("<file>.damaged", then ".damaged.1" ...), with the file's own mode:
// the lines that could not be read are kept for whoever mends them. The name found goes to
// `aside`.
result set_aside(const std::string& path, mode_t mode, std::string& aside) {
  std::string text;
  {
    fd_guard file;
    if (result r = open_for_reading(path, file); r != ok) return r;
    if (result r = read_whole(file.fd, text); r != ok) return r;
  }
  for (int n = 0; n < 1000; ++n) {
    aside = path + ".damaged" + (n ? "." + std::to_string(n) : std::string());
    struct stat st {};
    if (::lstat(aside.c_str(), &st) != 0 && errno == ENOENT) return store_text(aside, mode, text);
  }
  return already_exists;
}

// Stores `root` over the hive file of `slot` at `path`, setting the file aside first when its
// reading left lines out; `root` becomes the slot's snapshot.
result store_mended(int slot, const std::string& path, mode_t mode,
                    const std::shared_ptr<const key_node>& root, const hive_damage& damage,
                    std::string* aside = nullptr) {
  if (damage.bad_lines > 0) {
    std::string name;
    if (result r = set_aside(path, mode, name); r != ok) return r;
    if (aside) *aside = name;
  }
  if (result r = store_text(path, mode, write_hive_text(*root)); r != ok) return r;
  keep_snapshot(slot, path, root);
  return ok;
}

// Takes the hive's lock (one for the hive and its secrets) and runs `locked` while holding it.
template <typename Locked>
result with_hive_lock(hive h, Locked&& locked) {
  make_folders(folder_of(h), h == hive::current_user ? 0700 : 0755);
  if (!folder_trusted(h)) return access_denied;
  // The lock is its owner's alone: a flock needs no more than read access, so a lock file
  // others may open (as the machine's readable hive is) could be held against every change.
  fd_guard lock{::open((hive_file_path(h) + lock_suffix).c_str(),
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, lock_mode)};
  if (lock.fd < 0) return from_errno(errno);
  while (::flock(lock.fd, LOCK_EX) != 0) {
    if (errno != EINTR) return from_errno(errno);
  }
  return locked();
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

std::string secrets_file_path(hive h) { return folder_of(h) + "/" + hive_name(h) + ".secrets.reg"; }

result read_hive(hive h, std::shared_ptr<const key_node>& root) {
  if (!folder_trusted(h)) return access_denied;
  return load(settings_slot(h), hive_file_path(h), root);
}

result read_secrets(hive h, std::shared_ptr<const key_node>& root) {
  const result r =
      folder_trusted(h) ? load(secrets_slot(h), secrets_file_path(h), root) : access_denied;
  if (r != access_denied) return r;
  root = std::make_shared<const key_node>();  // another user's secrets: none to this one
  return ok;
}

result update_hive(hive h, const hive_change& change) {
  return with_hive_lock(h, [&] {
    const std::string path = hive_file_path(h);
    std::shared_ptr<const key_node> current;
    hive_damage damage;
    if (result r = load(settings_slot(h), path, current, &damage); r != ok) return r;
    auto copy = std::make_shared<key_node>(*current);
    bool changed = false;
    if (result r = change(*copy, changed); r != ok || !changed) return r;
    return store_mended(settings_slot(h), path, file_mode(h), copy, damage);
  });
}

result replace_hive_and_secrets(hive h, const hive_secrets_replace& replace) {
  return with_hive_lock(h, [&] {
    const std::string path = hive_file_path(h);
    const std::string secrets_path = secrets_file_path(h);
    std::shared_ptr<const key_node> settings_now, secrets_now;
    hive_damage settings_damage, secrets_damage;
    if (result r = load(settings_slot(h), path, settings_now, &settings_damage); r != ok) return r;
    if (result r = load(secrets_slot(h), secrets_path, secrets_now, &secrets_damage); r != ok)
      return r;
    hive_replacement out;
    if (result r = replace(settings_now, secrets_now, out); r != ok) return r;
    const auto store_settings = [&] {
      return out.settings ? store_mended(settings_slot(h), path, file_mode(h), out.settings,
                                         settings_damage)
                          : ok;
    };
    const auto store_secrets = [&] {
      return out.secrets ? store_mended(secrets_slot(h), secrets_path, secrets_mode, out.secrets,
                                        secrets_damage)
                         : ok;
    };
    const result first = out.settings_first ? store_settings() : store_secrets();
    if (first != ok) return first;
    return out.settings_first ? store_secrets() : store_settings();
  });
}

result update_hive_and_secrets(hive h, const hive_secrets_change& change) {
  return replace_hive_and_secrets(
      h, [&](const std::shared_ptr<const key_node>& settings_now,
             const std::shared_ptr<const key_node>& secrets_now, hive_replacement& out) {
        auto settings = std::make_shared<key_node>(*settings_now);
        auto secrets = std::make_shared<key_node>(*secrets_now);
        hive_writes writes;
        if (result r = change(*settings, *secrets, writes); r != ok) return r;
        if (writes.settings) out.settings = settings;
        if (writes.secrets) out.secrets = secrets;
        out.settings_first = writes.settings_first;
        return ok;
      });
}

result mend_hive(hive h, hive_mend& report) {
  report = {};
  return with_hive_lock(h, [&] {
    const std::string path = hive_file_path(h);
    std::shared_ptr<const key_node> current;
    hive_damage damage;
    if (result r = load(settings_slot(h), path, current, &damage); r != ok) return r;
    if (damage.bad_lines == 0) return ok;
    report.path = path;
    report.damage = damage;
    return store_mended(settings_slot(h), path, file_mode(h), current, damage,
                        &report.set_aside);
  });
}

result with_hive_locked(hive h, const std::function<result()>& locked) {
  return with_hive_lock(h, locked);
}

std::string hive_folder(hive h) { return folder_of(h); }

std::string program_folder() {
  // QR_HOME names the program folder of a service installed under another prefix.
  const char* home = std::getenv("QR_HOME");
  return home && *home == '/' ? std::string(home) : std::string(installed_program_folder);
}

std::string machine_folder_problem() {
  return sec::trust_problem(folder_of(hive::local_machine), sec::path_kind::folder);
}

result read_text_file(const std::string& path, std::string& text) {
  fd_guard file;
  if (result r = open_for_reading(path, file); r != ok) return r;
  return read_whole(file.fd, text);
}

result store_text_file(const std::string& path, unsigned mode, const std::string& text) {
  return store_text(path, mode_t(mode), text);
}

namespace testing {
void set_mid_write_hook(void (*hook)()) { mid_write_hook = hook; }
}  // namespace testing

}  // namespace qr::reg
