#include "catalog/job_folder_removal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/fs/folder_entries.h"

namespace qr::catalog {
namespace {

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
  // Its regular files but dot-files; anything else stays (and keeps the folder).
  const bool listed = fs::remove_entries(dir, [](const std::string& name, const struct stat& st) {
    return !name.starts_with('.') && S_ISREG(st.st_mode);
  });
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
