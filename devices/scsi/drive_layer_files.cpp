/*
 * Turns the names of the drive layer's own files into host paths and opens those files through the
 * guarded calls of the fs layer. An empty path stands for "names no file" in both path functions.
 * Configuration files come back as a stream the caller must close, while a trace file is opened
 * and closed again for each append.
 */
#include "devices/scsi/drive_layer_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "foundation/path_names.h"
#include "foundation/unistr.h"
#include "platform/fs/path_mapping.h"
#include "platform/fs/special_folders.h"
#include "platform/fs/trusted_file.h"
#include "platform/os/whole_write.h"

namespace qr {

bool acting_as_root() { return ::geteuid() == 0; }

std::string drive_layer_host_path(const std::string& windows_path) {
  const unistr& expanded = expand_path(unistr(windows_path.c_str()));
  if (expanded.empty()) return {};
  if (acting_as_root() && fs::is_relative_path(expanded.view())) return {};
  std::string host;
  return fs::to_host_path(expanded.view(), host) == fs::ok ? host : std::string();
}

FILE* open_drive_configuration(const std::string& windows_path, fs::guard_result& why) {
  const std::string host = drive_layer_host_path(windows_path);
  if (host.empty()) {
    // The result is reset first, so that nothing from an earlier open stays in it beside the
    // verdict.
    why = fs::guard_result{};
    why.verdict = fs::guard_verdict::missing;
    return nullptr;
  }
  const int fd = fs::open_configuration_file(host, why);
  if (fd < 0) return nullptr;
  // On success the stream owns the descriptor, and fclose closes both. On failure it is still ours
  // to close, after errno has been saved, because close may change it.
  FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    why.verdict = fs::guard_verdict::failed;
    why.error = errno;
    ::close(fd);
  }
  return file;
}

std::string trace_host_path(const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  if (acting_as_root()) return fs::program_folder_host() + "/" + name;
  char here[PATH_MAX];
  if (!::getcwd(here, sizeof here)) return {};
  return std::string(here) + "/" + name;
}

bool append_to_trace(const std::string& host_path, const std::string& text, bool create) {
  fs::guard_result why;
  const int fd = fs::open_trace_file(host_path, create, why);
  if (fd < 0) return false;
  const bool written = os::write_whole(fd, text);
  ::close(fd);
  return written;
}

}  // namespace qr
