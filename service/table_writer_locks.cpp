#include "service/table_writer_locks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fs/guarded_open.h"
#include "platform/xbase/writer_lock.h"

namespace qr::host {
namespace {

constexpr const char* folder_name = "locks";
constexpr mode_t folder_mode = 0700;

// Removes every entry of the folder; a lock file is empty and nobody holds it at start.
void empty_folder(int folder) {
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") ::unlinkat(folder, name.c_str(), 0);
  }
  ::closedir(dir);
}

}  // namespace

bool keep_table_writer_locks(const std::string& home, std::string& message) {
  // A service run by a user of its own shares its tables with that user's programs, which lock
  // the tables themselves: its writers do the same.
  if (::geteuid() != 0) return true;
  const int base = ::open(home.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (base < 0) {
    message = "The program folder " + home + " cannot be opened: " + std::strerror(errno);
    return false;
  }
  fs::guard_result why;
  xbase::file_descriptor folder(fs::guarded_make_folder(
      base, folder_name, folder_mode,
      fs::entry_rule{fs::entry_kind::folder, ::geteuid(), true}, why));
  ::close(base);
  struct stat st {};
  if (!folder.valid() || ::fstat(folder.get(), &st) != 0) {
    message = "The folder of the table locks " + home + "/" + folder_name + " cannot be used.";
    return false;
  }
  // Nobody else may even enter it: a lock file anyone could open could be held.
  if ((st.st_mode & 077) != 0 && ::fchmod(folder.get(), folder_mode) != 0) {
    message = "The folder of the table locks " + home + "/" + folder_name +
              " cannot be made its owner's alone.";
    return false;
  }
  empty_folder(folder.get());
  xbase::keep_writer_locks_in(std::move(folder));
  return true;
}

}  // namespace qr::host
