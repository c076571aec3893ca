/*
 * Formats each message with the local time and appends it to one file shared by all threads. The
 * atomic switch is tested first, so a disabled log costs no formatting or locking.
 */
#include "service/debug_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "foundation/trace_line.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"

namespace qr::host {
namespace {

std::atomic<bool> enabled{false};
std::mutex writing;
FILE* file = nullptr;

FILE* open_log() {
  std::string host;
  if (fs::to_host_path(fs::from_utf8(debug_log_path), host) != fs::result::ok) return nullptr;
  // The service runs as root: never write through a link someone put in its place.
  const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, "w");
  // When fdopen fails the descriptor is still ours; unclosed, each retry would leak one more.
  if (!f) ::close(fd);
  return f;
}

}  // namespace

std::string debug_line_text(const std::tm& local, const std::string& message) {
  return trace_line_text(local, message);
}

void enable_debug_log() { enabled.store(true); }

void debug_log(const std::string& message) {
  if (!enabled.load()) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  const std::string line = debug_line_text(local, message);
  // Held across the open too, so two first callers cannot both truncate the file.
  const std::lock_guard hold(writing);
  if (!file) file = open_log();
  if (!file) return;
  std::fputs(line.c_str(), file);
  std::fflush(file);
}

}  // namespace qr::host
