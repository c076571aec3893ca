#include "platform/scsi/folder_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace qr::scsi {
namespace {

constexpr char lock_name[] = "lock";
// Far beyond any one command of an emulated device (the service's own threads are the only
// other holders), short of a bus caller's reply time.
constexpr auto longest_wait = std::chrono::seconds(20);

}  // namespace

folder_lock::folder_lock(const device_folder& folder) {
  const std::string path = folder.path() + "/" + lock_name;
  const int fd = folder.open_file(lock_name, O_RDWR | O_CREAT, 0600);
  if (fd < 0) {
    failure_ = "The emulated device's lock " + path + " was not opened: " + std::strerror(errno);
    return;
  }
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  // Polled rather than waited for in the kernel: a wait there has no bound.
  const auto until = std::chrono::steady_clock::now() + longest_wait;
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) {
      fd_ = fd;
      return;
    }
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= until) {
      failure_ = "The emulated device's lock " + path +
                 " is held by another process: the command was not sent.";
      ::close(fd);
      return;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(50));
  }
  failure_ = "The emulated device's lock " + path + " was not taken: " + std::strerror(errno);
  ::close(fd);
}

folder_lock::~folder_lock() {
  if (fd_ >= 0) ::close(fd_);  // closing the description drops its lock
}

}  // namespace qr::scsi
