#include "foundation/log_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/path_names.h"
#include "platform/fs/guarded_open.h"
#include "platform/fs/path_mapping.h"
#include "platform/fs/special_folders.h"

namespace qr {
namespace {

constexpr mode_t made_folder_mode = 0777;  // less the umask
constexpr mode_t made_file_mode = 0644;    // less the umask: its owner alone writes it

std::string host_of(const unistr& path) {
  std::string host;
  return fs::to_host_path(expand_path(path).view(), host) == fs::ok ? host : std::string();
}

// Opens the folder `folder` (a host path) as guarded_open does, making it and any missing
// folder above it first. mkdirat never follows a link: whatever stands at a name when the
// open comes is left to the open's checks. The program folder is trusted as it stands (only
// root may replace it).
int open_or_make_folder(const std::string& folder, fs::guard_result& why) {
  std::string program = fs::program_folder_host();
  while (program.size() > 1 && program.back() == '/') program.pop_back();
  const fs::entry_rule rule{fs::entry_kind::folder};
  if (folder == program) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) why = fs::guard_result{fs::guard_verdict::failed, errno};
    return fd;
  }
  const int opened = fs::guarded_open(folder, O_RDONLY | O_DIRECTORY, rule, why);
  const size_t slash = folder.find_last_of('/');
  if (opened >= 0 || why.verdict != fs::guard_verdict::missing || slash == std::string::npos ||
      slash + 1 == folder.size())
    return opened;
  const int above = open_or_make_folder(folder.substr(0, slash > 0 ? slash : 1), why);
  if (above < 0) return -1;
  const std::string name = folder.substr(slash + 1);
  int made = -1;
  if (::mkdirat(above, name.c_str(), made_folder_mode) == 0 || errno == EEXIST)
    made = fs::guarded_openat(above, name, O_RDONLY | O_DIRECTORY, rule, why);
  else
    why = fs::guard_result{fs::guard_verdict::failed, errno};
  ::close(above);
  return made;
}

}  // namespace

int open_log_folder(const unistr& log_path, std::string& refusal) {
  refusal.clear();
  const std::string host = host_of(log_path);
  const size_t slash = host.find_last_of('/');
  if (slash == std::string::npos || slash == 0) {
    refusal = expand_path(log_path).str() + " names no folder of logs.";
    return -1;
  }
  const std::string folder = host.substr(0, slash);
  fs::guard_result why;
  const int opened = open_or_make_folder(folder, why);
  if (opened < 0) refusal = fs::guard_message(why, folder);
  return opened;
}

int open_in_log_folder(int folder, const unistr& log_path, int flags, std::string& refusal) {
  refusal.clear();
  const std::string host = host_of(log_path);
  fs::guard_result why;
  const int fd = fs::guarded_openat(folder, host.substr(host.find_last_of('/') + 1), flags,
                                    fs::entry_rule{}, why, made_file_mode);
  if (fd < 0) refusal = fs::guard_message(why, host);
  return fd;
}

}  // namespace qr
