#include "catalog/job_folder_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace qr::catalog {
namespace {

// Removes the regular files directly in the folder opened as `dir`. False when it cannot be
// listed.
bool remove_files_in(int dir) {
  const int listing = ::dup(dir);
  if (listing < 0) return false;
  DIR* d = ::fdopendir(listing);
  if (d == nullptr) {
    ::close(listing);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    struct stat st {};
    if (name.starts_with('.') || ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
      continue;
    names.push_back(name);
  }
  ::closedir(d);
  for (const std::string& name : names) ::unlinkat(dir, name.c_str(), 0);
  return true;
}

// The job's folder opened without following a link, or -1.
int open_job_folder(const database_folder& db, std::string_view key) {
  if (!db.mapped() || db.job_folder(key).empty()) return -1;
  const int parent = ::open(db.host().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return -1;
  const int dir =
      ::openat(parent, std::string(key).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  ::close(parent);
  return dir;
}

bool clear_folder(const database_folder& db, std::string_view key, bool remove_folder) {
  const int dir = open_job_folder(db, key);
  if (dir < 0) return false;
  const bool listed = remove_files_in(dir);
  ::close(dir);
  if (!listed) return false;
  if (remove_folder) {
    // Through the database folder, by the key's own name: removes a folder only (a link put in
    // its place since is not a folder, and a folder that is not empty stays).
    const int parent = ::open(db.host().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent >= 0) {
      ::unlinkat(parent, std::string(key).c_str(), AT_REMOVEDIR);
      ::close(parent);
    }
  }
  return true;
}

}  // namespace

bool job_folder_opens(const database_folder& db, std::string_view key) {
  const int dir = open_job_folder(db, key);
  if (dir < 0) return false;
  ::close(dir);
  return true;
}

bool remove_job_folder(const database_folder& db, std::string_view key) {
  return clear_folder(db, key, true);
}

bool empty_job_folder(const database_folder& db, std::string_view key) {
  return clear_folder(db, key, false);
}

}  // namespace qr::catalog
