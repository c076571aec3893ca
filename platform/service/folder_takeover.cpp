#include "platform/service/folder_takeover.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "platform/fs/guarded_open.h"
#include "platform/security/reader_acl.h"
#include "platform/xbase/file_io.h"

namespace qr::service {
namespace {

using xbase::file_descriptor;

constexpr mode_t shared_file_mode = 0640;  // root writes, the group reads
constexpr mode_t own_file_mode = 0600;     // root's; an ACL names its readers
constexpr mode_t own_folder_mode = 0700;
constexpr std::string_view aside_suffix = ".set-aside";

bool is_job_key(std::string_view name) {
  if (name.size() != 8) return false;
  for (const char c : name)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::vector<std::string> names_in(int folder) {
  std::vector<std::string> names;
  const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = own >= 0 ? ::fdopendir(own) : nullptr;
  if (!listing) {
    if (own >= 0) ::close(own);
    return names;
  }
  while (const dirent* e = ::readdir(listing)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(listing);
  return names;
}

std::string kind_text(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISFIFO(st.st_mode)) return "a named pipe";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISDIR(st.st_mode)) return "a folder";
  return "a file with " + std::to_string(st.st_nlink) + " names";
}

// Renames the entry to the first free "<name>.set-aside[.N]" beside it, taking no link.
void set_aside(int folder, const std::string& name, const struct stat& st,
               const std::string& shown, std::vector<std::string>& reported) {
  std::string aside = name + std::string(aside_suffix);
  for (int n = 1; n < 1000; ++n) {
    if (::renameat2(folder, name.c_str(), folder, aside.c_str(), RENAME_NOREPLACE) == 0) {
      reported.push_back(shown + "/" + name + " (" + kind_text(st) +
                         ", not made by the service) was set aside as " + shown + "/" + aside +
                         ".");
      return;
    }
    if (errno != EEXIST) break;
    aside = name + std::string(aside_suffix) + "." + std::to_string(n);
  }
  reported.push_back(shown + "/" + name + " (" + kind_text(st) +
                     ", not made by the service) could not be set aside.");
}

bool has_acl(int fd) { return ::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) > 0; }

// Opens the regular file of one name or the folder `name` below `folder`: no link, never
// waiting on a pipe.
file_descriptor open_entry(int folder, const std::string& name, fs::entry_kind kind) {
  fs::guard_result why;
  return file_descriptor(fs::guarded_openat(folder, name, O_RDONLY,
                                            fs::entry_rule{kind, fs::any_owner, false,
                                                           kind == fs::entry_kind::file},
                                            why));
}

// A file every member reads: root's, written by root alone.
void take_shared_file(int fd, const struct stat& st, gid_t group) {
  if (st.st_uid != 0 || st.st_gid != group) (void)::fchown(fd, 0, group);
  if ((st.st_mode & 07777) != shared_file_mode) (void)::fchmod(fd, shared_file_mode);
}

// A file or folder one user reads: root's, read by `reader` (the user who made it) and the
// administrators.
void take_own_entry(int fd, const struct stat& st, uid_t reader) {
  const bool folder = S_ISDIR(st.st_mode);
  (void)::fchown(fd, 0, 0);
  (void)::fchmod(fd, folder ? own_folder_mode : own_file_mode);
  (void)sec::grant_job_readers(fd, reader);
}

// Whether root keeps it for one reader already: root's, written by root alone, and readable
// by others only through an ACL.
bool kept_for_one_reader(int fd, const struct stat& st) {
  return st.st_uid == 0 && (st.st_mode & 022) == 0 && !(st.st_mode & S_ISGID) &&
         ((st.st_mode & 077) == 0 || has_acl(fd));
}

void take_job_folder(int parent, const std::string& name, const struct stat& st,
                     const std::string& shown, std::vector<std::string>& reported) {
  const file_descriptor folder = open_entry(parent, name, fs::entry_kind::folder);
  if (!folder.valid() || kept_for_one_reader(folder.get(), st)) return;
  const uid_t reader = st.st_uid;
  take_own_entry(folder.get(), st, reader);
  for (const std::string& inner : names_in(folder.get())) {
    struct stat in {};
    if (::fstatat(folder.get(), inner.c_str(), &in, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (inner.find(aside_suffix) != std::string::npos) continue;
    if (S_ISREG(in.st_mode) && in.st_nlink == 1) {
      const file_descriptor file = open_entry(folder.get(), inner, fs::entry_kind::file);
      if (file.valid()) take_own_entry(file.get(), in, reader);
    } else {
      set_aside(folder.get(), inner, in, shown + "/" + name, reported);
    }
  }
}

void take_entry(int folder, const std::string& name, const std::string& shown,
                service_folder kind, gid_t group, std::vector<std::string>& reported) {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    if (kind == service_folder::stages) return;  // each job's stage stays its user's
    if (kind == service_folder::catalogue && is_job_key(name))
      return take_job_folder(folder, name, st, shown, reported);
    // The service's own (the copy of the catalogue a backup takes) stays.
    if (st.st_uid == 0 && (st.st_mode & 022) == 0) return;
  } else if (S_ISREG(st.st_mode) && st.st_nlink == 1 && kind != service_folder::stages) {
    const file_descriptor file = open_entry(folder, name, fs::entry_kind::file);
    if (!file.valid()) return;
    if (kind == service_folder::logs && name.ends_with(".txt")) {
      if (st.st_uid != 0 || !kept_for_one_reader(file.get(), st))
        take_own_entry(file.get(), st, st.st_uid);
    } else {
      take_shared_file(file.get(), st, group);
    }
    return;
  }
  set_aside(folder, name, st, shown, reported);
}

}  // namespace

std::string set_aside_entry(int folder, const std::string& name, const std::string& shown) {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return "";
  std::vector<std::string> reported;
  set_aside(folder, name, st, shown, reported);
  return reported.empty() ? "" : reported.front();
}

std::vector<std::string> take_over_folder(int folder, const std::string& shown,
                                          service_folder kind, gid_t group) {
  std::vector<std::string> reported;
  for (const std::string& name : names_in(folder))
    if (name.find(aside_suffix) == std::string::npos)
      take_entry(folder, name, shown, kind, group, reported);
  return reported;
}

}  // namespace qr::service
