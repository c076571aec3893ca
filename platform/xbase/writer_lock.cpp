#include "platform/xbase/writer_lock.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "platform/xbase/locks/lock_folder.h"

namespace qr::xbase {

void keep_writer_locks_in(file_descriptor folder) {
  // An earlier folder stays open: a handle may still be opening its lock file there.
  (void)exchange_writer_lock_folder(folder.release());
}

bool writer_locks_kept_apart() { return writer_lock_folder() >= 0; }

file_descriptor open_writer_lock(int data_fd) {
  const int folder = writer_lock_folder();
  struct stat st {};
  if (folder < 0 || ::fstat(data_fd, &st) != 0) return file_descriptor();
  const std::string name =
      std::to_string(uint64_t(st.st_dev)) + "." + std::to_string(uint64_t(st.st_ino)) + ".lock";
  return file_descriptor(::openat(folder, name.c_str(),
                                  O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
}

}  // namespace qr::xbase
