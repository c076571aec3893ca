#include "platform/scsi/folder_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qr::scsi {

folder_lock::folder_lock(const std::string& folder) {
  const std::string path = folder + "/lock";
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return;
  // Everyone who may use the device's folder takes this lock, whoever made it first and under
  // whatever umask (the service's leaves its group only reading): the lock file is as open as
  // the folder is, or a job acting as a member of the folder's group could not take it.
  struct stat made {}, place {};
  if (::fstat(fd_, &made) == 0 && made.st_uid == ::geteuid() &&
      ::stat(folder.c_str(), &place) == 0 && (made.st_mode & 0666) != (place.st_mode & 0666))
    (void)::fchmod(fd_, place.st_mode & 0666);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  for (;;) {
    if (::fcntl(fd_, F_OFD_SETLKW, &fl) == 0) return;
    if (errno != EINTR) break;
  }
  ::close(fd_);
  fd_ = -1;
}

folder_lock::~folder_lock() {
  if (fd_ >= 0) ::close(fd_);  // closing the description drops its lock
}

}  // namespace qr::scsi
