#include "platform/service/folder_takeover.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string_view>
#include <utility>

#include "platform/fs/guarded_open.h"
#include "platform/fs/program_folder_layout.h"
#include "platform/os/whole_write.h"
#include "platform/security/reader_acl.h"
#include "platform/xbase/file_io.h"

namespace qr::service {
namespace {

using xbase::file_descriptor;

constexpr std::string_view aside_suffix = ".set-aside";
constexpr std::string_view copy_suffix = ".taking-over";  // a table's copy, before its rename
constexpr int numbered_asides = 999;  // ".set-aside" and ".1" to ".998"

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
  if (st.st_nlink == 1) return "a file";
  return "a file with " + std::to_string(st.st_nlink) + " names";
}

// A suffix nobody can guess: "." and sixteen hexadecimal digits.
std::string unguessable_suffix() {
  std::random_device random;
  char unguessable[20];
  std::snprintf(unguessable, sizeof unguessable, ".%08x%08x", random(), random());
  return unguessable;
}

// The name of the `n`th try at setting `name` aside: "<name>.set-aside", then ".1" to ".998"
// after it, then names nobody can guess. A member who writes the folder could take every
// numbered name first and so keep the service's own entry from being made for good.
std::string aside_name(const std::string& name, int n) {
  std::string aside = name + std::string(aside_suffix);
  if (n == 0) return aside;
  if (n < numbered_asides) return aside + "." + std::to_string(n);
  return aside + unguessable_suffix();
}

// Renames the entry to the first free set-aside name beside it (aside_name), taking no link.
void set_aside(int folder, const std::string& name, const struct stat& st, const std::string& shown,
               std::vector<std::string>& reported, aside_owner owner = aside_owner::root) {
  std::string aside = aside_name(name, 0);
  for (int n = 1; n < numbered_asides + 8; ++n) {
    if (::renameat2(folder, name.c_str(), folder, aside.c_str(), RENAME_NOREPLACE) == 0) {
      // Root's from now on (in the service's own folders), so that its name tells the
      // service's set-aside entries from a member's own "X.set-aside", which is set aside in
      // turn; what it holds stays as it was.
      if (owner == aside_owner::root)
        (void)::fchownat(folder, aside.c_str(), 0, 0, AT_SYMLINK_NOFOLLOW);
      reported.push_back(shown + "/" + name + " (" + kind_text(st) +
                         ", not made by the service) was set aside as " + shown + "/" + aside +
                         ".");
      return;
    }
    if (errno != EEXIST) break;
    aside = aside_name(name, n);
  }
  reported.push_back(shown + "/" + name + " (" + kind_text(st) +
                     ", not made by the service) could not be set aside.");
}

// Whether `name` is something the service set aside: a name with the suffix, of root's.
bool set_aside_already(int folder, const std::string& name) {
  struct stat st {};
  return name.find(aside_suffix) != std::string::npos &&
         ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == 0;
}

// Whether what a member made may still be written through a descriptor opened before: the
// file was writable by others than root.
bool others_may_write(const struct stat& st) { return st.st_uid != 0 || (st.st_mode & 022) != 0; }

// Puts a new file of root's with the bytes of `from` (the entry `name` of `folder`) in its
// place: made beside it under a name only root may make, then renamed over it, so that a
// descriptor opened on the old file before writes nothing the service keeps. The new file's
// descriptor (root's, 0600 until the caller gives it its mode), or an invalid one when it
// could not be made (the old file then stays as it was).
file_descriptor roots_copy(int folder, const std::string& name, int from) {
  // "<name>.taking-over" is left behind only by a copy cut off before its rename, as root's
  // file; anything else standing there is another's from before, never the service's to
  // remove (it is set aside in its turn), and the copy is made under a name nobody can guess
  // instead.
  std::string made = name + std::string(copy_suffix);
  struct stat there {};
  if (::fstatat(folder, made.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISREG(there.st_mode) && there.st_uid == 0 && there.st_nlink == 1)
      (void)::unlinkat(folder, made.c_str(), 0);
    else
      made += unguessable_suffix();
  }
  file_descriptor copy(::openat(folder, made.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!copy.valid()) return copy;
  char buffer[65536];
  bool whole = true;
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(from, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      whole = n == 0;
      break;
    }
    if (!os::write_whole(copy.get(), buffer, size_t(n))) {
      whole = false;
      break;
    }
    at += n;
  }
  if (!whole || ::fsync(copy.get()) != 0 ||
      ::renameat(folder, made.c_str(), folder, name.c_str()) != 0) {
    (void)::unlinkat(folder, made.c_str(), 0);
    return file_descriptor();
  }
  return copy;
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
  if ((st.st_mode & 07777) != fs::shared_file_mode) (void)::fchmod(fd, fs::shared_file_mode);
}

// A file or folder one user reads: root's, read by `reader` (the user who made it) and the
// administrators.
void take_own_entry(int fd, const struct stat& st, uid_t reader) {
  const bool folder = S_ISDIR(st.st_mode);
  (void)::fchown(fd, 0, 0);
  (void)::fchmod(fd, folder ? fs::own_folder_mode : fs::own_file_mode);
  (void)sec::grant_job_readers(fd, reader);
}

// Whether root keeps it for one reader already: root's, written by root alone, and readable
// by others only through an ACL.
bool kept_for_one_reader(int fd, const struct stat& st) {
  return st.st_uid == 0 && (st.st_mode & 022) == 0 && !(st.st_mode & S_ISGID) &&
         ((st.st_mode & 077) == 0 || has_acl(fd));
}

job_user_lookup& job_users() {
  static job_user_lookup lookup;
  return lookup;
}

// What the service keeps at a name of one of its folders.
enum class kept {
  nothing,      // no name of the service's: whoever made it keeps it
  shared_file,  // a table or list every member reads
  job_log,      // a job's log, read by its user
  job_table,    // a table of a job's folder, read by the job's user
  job_folder,   // a job's folder in the catalogue
  own_folder,   // a folder of the service's own (the catalogue's copy)
  stage,        // a job's stage: its user's folder
  temporary,    // a file the service makes beside one of its own, renamed over it once whole
};

bool listed(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether `name` is one the service gives a file of its own while it makes it beside one of
// `names`: a table's temporary files, the takeover's copy of a table.
bool temporary_of(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& made : names)
    if (name.starts_with(made) && (name.substr(made.size()) == copy_suffix ||
                                   name.substr(made.size()).starts_with(xbase::temporary_infix)))
      return true;
  return false;
}

// What stands at a name of `names`, or of one of their temporary files.
kept file_kept_at(const std::vector<std::string>& names, std::string_view name, kept as) {
  if (listed(names, name)) return as;
  return temporary_of(names, name) ? kept::temporary : kept::nothing;
}

bool passes(const name_test& test, std::string_view name) { return test && test(name); }

kept kept_at(const service_files& files, service_folder kind, std::string_view name) {
  switch (kind) {
    case service_folder::catalogue:
      if (!files.catalogue_copy.empty() && name == files.catalogue_copy) return kept::own_folder;
      if (passes(files.job_folder, name)) return kept::job_folder;
      return file_kept_at(files.catalogue, name, kept::shared_file);
    case service_folder::logs:
      if (passes(files.job_log, name)) return kept::job_log;
      return file_kept_at(files.log_lists, name, kept::shared_file);
    case service_folder::stages:
      return passes(files.stage, name) ? kept::stage : kept::nothing;
  }
  return kept::nothing;
}

// One takeover of a folder: what the service keeps, the users' group, and what was set aside.
struct takeover {
  const service_files& files;
  gid_t group;
  std::vector<std::string>& reported;
};

// Takes the regular file of one name `name` of `folder`, kept as `what`; `reader` reads a
// job's table.
void take_file(int folder, const std::string& name, struct stat st, kept what, gid_t group,
               uid_t reader) {
  file_descriptor file = open_entry(folder, name, fs::entry_kind::file);
  const uid_t maker = st.st_uid;
  const bool copied = file.valid() && others_may_write(st);
  if (copied) {
    file = roots_copy(folder, name, file.get());
    if (file.valid()) ::fstat(file.get(), &st);
  }
  if (!file.valid()) return;
  if (what == kept::job_table) return take_own_entry(file.get(), st, reader);
  if (what != kept::job_log) return take_shared_file(file.get(), st, group);
  if (copied || maker != 0 || !kept_for_one_reader(file.get(), st))
    take_own_entry(file.get(), st, maker);
}

void take_job_folder(const takeover& t, int parent, const std::string& name,
                     const struct stat& st, const std::string& shown);

// Takes the entry `name` of `folder` (shown as `shown`), which the service keeps as `what`.
void take_entry(const takeover& t, int folder, const std::string& name, kept what,
                const std::string& shown, uid_t reader = 0) {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  const bool sub_folder = S_ISDIR(st.st_mode);
  switch (what) {
    case kept::nothing:
      // The service never opens it, so a member's own file or folder stays hers, as private
      // as it was; only what leads elsewhere or waits is put out of the way.
      if (S_ISREG(st.st_mode) || sub_folder) return;
      break;
    case kept::stage:
      if (sub_folder) return;
      break;
    case kept::temporary:
      // One an interrupted write of the service's left is root's; another's would keep the
      // name from the service.
      if (S_ISREG(st.st_mode) && st.st_uid == 0) return;
      break;
    case kept::own_folder:
      if (sub_folder && st.st_uid == 0 && (st.st_mode & 022) == 0) return;
      break;
    case kept::job_folder:
      if (sub_folder) return take_job_folder(t, folder, name, st, shown);
      break;
    case kept::shared_file:
    case kept::job_log:
    case kept::job_table:
      if (S_ISREG(st.st_mode) && st.st_nlink == 1)
        return take_file(folder, name, st, what, t.group, reader);
      break;
  }
  set_aside(folder, name, st, shown, t.reported);
}

void take_job_folder(const takeover& t, int parent, const std::string& name,
                     const struct stat& st, const std::string& shown) {
  const file_descriptor folder = open_entry(parent, name, fs::entry_kind::folder);
  if (!folder.valid() || kept_for_one_reader(folder.get(), st)) return;
  // Whoever made the folder may have made it under another's key: the record says whose.
  const std::optional<uid_t> user = job_users() ? job_users()(name) : std::nullopt;
  const uid_t reader = user.value_or(0);
  take_own_entry(folder.get(), st, reader);
  for (const std::string& inner : names_in(folder.get()))
    if (!set_aside_already(folder.get(), inner))
      take_entry(t, folder.get(), inner, file_kept_at(t.files.job_tables, inner, kept::job_table),
                 shown + "/" + name, reader);
}

}  // namespace

void set_job_user_lookup(job_user_lookup lookup) { job_users() = std::move(lookup); }

std::string set_aside_entry(int folder, const std::string& name, const std::string& shown,
                            aside_owner owner) {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return "";
  std::vector<std::string> reported;
  set_aside(folder, name, st, shown, reported, owner);
  return reported.empty() ? "" : reported.front();
}

std::vector<std::string> take_over_folder(int folder, const std::string& shown,
                                          service_folder kind, gid_t group,
                                          const service_files& files) {
  std::vector<std::string> reported;
  const takeover t{files, group, reported};
  for (const std::string& name : names_in(folder))
    if (!set_aside_already(folder, name))
      take_entry(t, folder, name, kept_at(files, kind, name), shown);
  return reported;
}

}  // namespace qr::service
