#include "foundation/run_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/job_key.h"
#include "platform/fs/guarded_open.h"
#include "platform/fs/program_folder_layout.h"
#include "platform/fs/special_folders.h"
#include "platform/os/whole_write.h"

namespace qr {
namespace {

constexpr std::string_view program_root = "~x/";
constexpr std::string_view folder_name = fs::run_copy_folder;
constexpr std::string_view extension = ".xml";

std::string copy_name(std::string_view key) { return std::string(key) + std::string(extension); }

// The folder of run copies, made when it is missing: its maker's, written by its maker alone
// (a folder of anyone else's, or one the group may write, is never used).
// It lies in the program folder, the engine's "~x/".
int open_folder() {
  const int base = ::open(fs::program_folder_host().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (base < 0) return -1;
  fs::guard_result why;
  const int folder =
      fs::guarded_make_folder(base, folder_name, fs::run_copy_folder_mode,
                              fs::entry_rule{fs::entry_kind::folder, ::geteuid(), true}, why);
  ::close(base);
  return folder;
}

}  // namespace

std::string run_copy_reference(std::string_view key) {
  return std::string(program_root) + std::string(folder_name) + "/" + copy_name(key);
}

std::string run_copy_key(std::string_view reference) {
  const std::string prefix = std::string(program_root) + std::string(folder_name) + "/";
  if (reference.size() != prefix.size() + job_key_length + extension.size() ||
      reference.substr(0, prefix.size()) != prefix || !reference.ends_with(extension))
    return "";
  const std::string_view key = reference.substr(prefix.size(), job_key_length);
  return is_job_key(key, job_key_form::made) ? std::string(key) : "";
}

run_copy_made make_run_copy(std::string_view key, int from, uint64_t limit) {
  if (!is_job_key(key, job_key_form::made)) return run_copy_made::not_made;
  const int folder = open_folder();
  if (folder < 0) return run_copy_made::not_made;
  // Never replaced: a copy of the key belongs to a job handed over already.
  const std::string name = copy_name(key);
  const int out = ::openat(folder, name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fs::run_copy_mode);
  run_copy_made result = out >= 0 ? run_copy_made::made : run_copy_made::not_made;
  char buffer[65536];
  uint64_t copied = 0;
  while (result == run_copy_made::made) {
    const ssize_t n = ::pread(from, buffer, sizeof buffer, off_t(copied));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;
    if (n < 0) {
      result = run_copy_made::unreadable;
    } else if ((copied += uint64_t(n)) > limit) {
      // A script that grows while it is copied is cut off at the limit, and refused.
      result = run_copy_made::too_large;
    } else if (!os::write_whole(out, buffer, size_t(n))) {
      result = run_copy_made::not_made;
    }
  }
  if (out >= 0 && ::close(out) != 0 && result == run_copy_made::made)
    result = run_copy_made::not_made;
  if (out >= 0 && result != run_copy_made::made) ::unlinkat(folder, name.c_str(), 0);
  ::close(folder);
  return result;
}

int open_run_copy(std::string_view key) {
  if (!is_job_key(key, job_key_form::made)) return -1;
  const int folder = open_folder();
  if (folder < 0) return -1;
  fs::guard_result why;
  const int fd = fs::guarded_openat(folder, copy_name(key), O_RDONLY,
                                    fs::entry_rule{fs::entry_kind::file, ::geteuid()}, why);
  ::close(folder);
  return fd;
}

void remove_run_copy(std::string_view key) {
  if (!is_job_key(key, job_key_form::made)) return;
  const int folder = open_folder();
  if (folder < 0) return;
  ::unlinkat(folder, copy_name(key).c_str(), 0);
  ::close(folder);
}

}  // namespace qr
