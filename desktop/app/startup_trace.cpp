/*
 * Writes time-stamped trace lines to a file that is opened only when the first message arrives.
 * Each write passes the on_ switch, opens the file if need be, and then writes and flushes one
 * line. After a failed open the next message tries again.
 */
#include "desktop/app/startup_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "foundation/trace_line.h"
#include "platform/fs/user_state_folder.h"

namespace qr::desktop {

startup_trace::startup_trace(std::string path) : path_(std::move(path)) {}

startup_trace::~startup_trace() {
  if (file_) std::fclose(file_);
}

bool startup_trace::open() {
  if (path_.empty()) {
    std::filesystem::path folder;
    if (!fs::user_state_folder(folder)) return false;
    path_ = (folder / trace_file_name).string();
  }
  // Non-blocking, so that a pipe someone left at the name cannot hold the program up.
  const int fd = ::open(path_.c_str(),
                        O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st {};
  // The checks use the open descriptor, so they concern the very file that is written. Emptying
  // comes last: a file that fails a check keeps its content.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      ::fchmod(fd, 0600) != 0 || ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return false;
  }
  file_ = ::fdopen(fd, "w");
  // The stream owns the descriptor only once fdopen succeeds; until then it must be closed here.
  if (!file_) ::close(fd);
  return file_ != nullptr;
}

int startup_trace::write(std::string_view message) {
  if (!on_) return 0;
  if (message == trace_close_command) {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    // Without this the next message would reopen the file and empty it.
    on_ = false;
    return 0;
  }
  if (!file_ && !open()) return 0;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  const std::string line = trace_line_text(local, message);
  std::fputs(line.c_str(), file_);
  std::fflush(file_);
  return 1;
}

int DebugTrace(std::string_view message) {
  static startup_trace trace;
  return trace.write(message);
}

}  // namespace qr::desktop
