#include "platform/fs/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/fs/archive_mark.h"
#include "platform/fs/attribute_store.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/file_status.h"
#include "platform/fs/path_mapping.h"

namespace qr::fs {

result set_host_file_times(const std::string& host_path, file_time created, file_time accessed,
                           file_time written, uint32_t listed) {
  file_status before;
  if (created || !(listed & attr_archive)) {
    if (result r = get_host_file_status(host_path, before); r != ok) return r;
  } else {
    before.attributes = listed;
  }
  // The creation time first: a file's first record keeps the archive bit the file has, and
  // one cleared by its mark alone reads as cleared only until the times below move its change
  // time.
  if (created) {
    if (result r = write_creation_time(host_path, created); r != ok) return r;
  }
  if (accessed || written) {
    timespec times[2];
    times[0] = accessed ? to_timespec(accessed) : timespec{0, UTIME_OMIT};
    times[1] = written ? to_timespec(written) : timespec{0, UTIME_OMIT};
    if (::utimensat(AT_FDCWD, host_path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
      return from_errno(errno);
  }
  const bool plain_file = !(before.attributes & (attr_directory | attr_reparse_point));
  if (plain_file && !(before.attributes & attr_archive)) renew_archive_record(host_path);
  return ok;
}

result put_back_access_time(int fd, file_time accessed, bool keep_cleared, struct stat& after) {
  struct stat before {};
  archive_mark mark;
  const bool marked = keep_cleared && ::fstat(fd, &before) == 0 && read_archive_mark(fd, mark) &&
                      archive_mark_holds(mark, before);
  const timespec times[2] = {to_timespec(accessed), {0, UTIME_OMIT}};
  if (::futimens(fd, times) != 0) return from_errno(errno);
  if (marked) {
    bool held = false;
    return mark_archived(fd, before, held, &after);
  }
  return ::fstat(fd, &after) == 0 ? ok : from_errno(errno);
}

result set_file_times(std::u16string_view windows_path, file_time created, file_time accessed,
                      file_time written, uint32_t listed) {
  std::string host;
  if (result r = to_host_path(windows_path, host); r != ok) return r;
  return set_host_file_times(host, created, accessed, written, listed);
}

}  // namespace qr::fs
