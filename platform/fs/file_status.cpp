#include "platform/fs/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

#include "platform/fs/attribute_store.h"
#include "platform/fs/path_mapping.h"

namespace qr::fs {
namespace {

timespec from_statx(const struct statx_timestamp& t) {
  timespec ts{};
  ts.tv_sec = time_t(t.tv_sec);
  ts.tv_nsec = long(t.tv_nsec);
  return ts;
}

}  // namespace

struct stat host_stat_of(const file_status& status) {
  struct stat st {};
  st.st_mode = mode_t(status.mode);
  st.st_uid = uid_t(status.owner);
  st.st_gid = gid_t(status.group);
  st.st_dev = dev_t(status.device);
  st.st_ino = ino_t(status.file_id);
  st.st_nlink = nlink_t(status.links);
  st.st_size = off_t(status.size);
  st.st_atim = to_timespec(status.accessed);
  st.st_mtim = status.written_exact;
  st.st_ctim = status.changed_exact;
  return st;
}

result get_host_file_status(const std::string& host_path, file_status& out) {
  return get_host_file_status_at(AT_FDCWD, host_path, host_path, out);
}

result get_host_file_status_at(int folder, const std::string& name, const std::string& host_path,
                               file_status& out, bool read_stored) {
  out = file_status{};
  struct statx sx {};
  if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    return from_errno(errno);
  struct stat st {};
  st.st_mode = sx.stx_mode;
  st.st_size = off_t(sx.stx_size);
  st.st_blocks = blkcnt_t(sx.stx_blocks);
  st.st_mtim = from_statx(sx.stx_mtime);
  st.st_ctim = from_statx(sx.stx_ctime);
  st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  st.st_ino = ino_t(sx.stx_ino);
  const file_time birth = (sx.stx_mask & STATX_BTIME) ? from_timespec(from_statx(sx.stx_btime)) : 0;
  // The attributes are read through the folder too: by the whole path they cost the walk of
  // every step again, for every entry.
  const entry_ref entry{folder == AT_FDCWD ? -1 : folder, name.c_str(), host_path.c_str()};
  const dos_state state = read_dos_state(entry, st, birth, read_stored);
  out.attributes = state.attributes;
  out.created = state.created;
  out.accessed = from_timespec(from_statx(sx.stx_atime));
  out.written = from_timespec(st.st_mtim);
  out.changed = from_timespec(st.st_ctim);
  out.size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
  out.allocated = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_blocks * 512;
  out.file_id = sx.stx_ino;
  out.links = sx.stx_nlink;
  out.written_exact = st.st_mtim;
  out.changed_exact = st.st_ctim;
  out.device = uint64_t(st.st_dev);
  out.mode = sx.stx_mode;
  out.owner = sx.stx_uid;
  out.group = sx.stx_gid;
  out.dos_record = state.record;
  return ok;
}

result get_file_status(std::u16string_view windows_path, file_status& out) {
  std::string host;
  if (result r = to_host_path(windows_path, host); r != ok) return r;
  return get_host_file_status(host, out);
}

uint32_t get_file_attributes(std::u16string_view windows_path, result* error) {
  file_status status;
  const result r = get_file_status(windows_path, status);
  if (error) *error = r;
  return r == ok ? status.attributes : invalid_attributes;
}

result set_file_attributes(std::u16string_view windows_path, uint32_t attributes) {
  std::string host;
  if (result r = to_host_path(windows_path, host); r != ok) return r;
  return write_attributes(host, attributes);
}

result clear_archive_attribute(std::u16string_view windows_path,
                               const std::function<bool(const struct stat& st)>& unchanged,
                               bool& cleared, struct stat* after) {
  cleared = false;
  std::string host;
  if (result r = to_host_path(windows_path, host); r != ok) return r;
  return clear_archive_attribute(host, unchanged, cleared, after);
}

}  // namespace qr::fs
