#include "engine/item/own_file_changes.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "foundation/file_info.h"
#include "foundation/file_stamp.h"
#include "foundation/path_names.h"
#include "platform/fs/path_mapping.h"

namespace qr::engine {
namespace {

struct own_changes {
  std::mutex lock;
  std::map<std::pair<uint64_t, uint64_t>, timespec> latest;
};

own_changes& changes() {
  static own_changes table;
  return table;
}

void note(const struct stat& st) {
  if (!S_ISREG(st.st_mode) || st.st_nlink < 2) return;
  own_changes& table = changes();
  std::lock_guard guard(table.lock);
  table.latest[{uint64_t(st.st_dev), uint64_t(st.st_ino)}] = st.st_ctim;
}

}  // namespace

void note_own_change(const unistr& path) {
  std::string host;
  if (fs::to_host_path(expand_path(path).view(), host) != fs::ok) return;
  struct stat st {};
  if (::lstat(host.c_str(), &st) == 0) note(st);
}

void note_own_change(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0) note(st);
}

void put_back_access_time(const unistr& path, const datetime& accessed) {
  file_info access_only;
  access_only.accessed = accessed;
  apply_file_stamp(nullptr, path, access_only, 0);
  note_own_change(path);
}

bool own_change(uint64_t device, uint64_t inode, const timespec& changed) {
  own_changes& table = changes();
  std::lock_guard guard(table.lock);
  const auto found = table.latest.find({device, inode});
  return found != table.latest.end() && found->second.tv_sec == changed.tv_sec &&
         found->second.tv_nsec == changed.tv_nsec;
}

}  // namespace qr::engine
