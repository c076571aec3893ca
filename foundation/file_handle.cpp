#include "foundation/file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "foundation/aligned_bytes.h"
#include "foundation/drive_open.h"
#include "foundation/path_names.h"
#include "foundation/results.h"
#include "platform/fs/drive_open.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/guarded_open.h"

namespace qr {
namespace {

// Largest single read or write handed to the kernel (it moves at most about 2 GiB a call).
constexpr size_t max_transfer = size_t(1) << 30;

struct open_plan {
  uint32_t bits = 0;
  int flags = 0;
  bool truncate = false;
  // "n": a file in a folder others may write (fs::open_guarded_file).
  bool guarded = false;
};

bool plan_open(const char* mode, open_plan& plan) {
  bool read = false, write = false, update = false, text = false;
  for (const char* p = mode ? mode : ""; *p; ++p) {
    switch (*p) {
      case 'r': read = true; break;
      case 'w': write = true; break;
      case 'a': case '+': update = true; break;
      case 't': text = true; break;
      case 'n': plan.guarded = true; break;
      default: break;
    }
  }
  if (update && !read && !write) write = true;
  if (!read && !write) return false;
  plan.bits = (read ? uint32_t(file_handle::mode_read) : 0u) |
              (write ? uint32_t(file_handle::mode_write) : 0u) |
              (update ? uint32_t(file_handle::mode_update) : 0u) |
              (text ? 0u : uint32_t(file_handle::mode_binary));
  if (read) {
    plan.flags = O_RDONLY;
  } else {
    // Emptying waits until the read-only attribute has been looked at.
    plan.flags = O_WRONLY | O_CREAT;
    plan.truncate = !update;
  }
  return true;
}

// A regular file without the owner's write bit carries the read-only attribute.
bool read_only_file(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR);
}

// A file system that fetches over a network or from another process: there a read around
// the cache is a round trip for every piece with nothing fetched ahead, slower than the
// cache's own reading ahead.
bool fetched_from_afar(int fd) {
  constexpr uint64_t nfs = 0x6969, smb1 = 0xFF534D42, smb2 = 0xFE534D42, fuse = 0x65735546,
                     plan9 = 0x01021997, ceph = 0x00c36400;
  struct statfs about {};
  if (::fstatfs(fd, &about) != 0) return true;
  const uint64_t type = uint64_t(uint32_t(about.f_type));
  return type == nfs || type == smb1 || type == smb2 || type == fuse || type == plan9 ||
         type == ceph;
}

}  // namespace

file_handle::status file_handle::status_of(const struct stat& st) {
  return {int64_t(st.st_size),  st.st_mtim,           st.st_ctim, uint64_t(st.st_dev),
          uint64_t(st.st_ino),  uint64_t(st.st_nlink), st.st_atim, uint32_t(st.st_mode)};
}

file_handle::~file_handle() { close(); }

file_handle::status file_handle::current_status() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return {};
  return status_of(st);
}

void file_handle::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  opened_ = status{};
  position_ = 0;
  at_end_ = error_ = false;
  last_direction_ = none;
  mode_bits_ = 0;
  around_cache_ = direct_ = false;
}

int file_handle::open(const unistr& path, const char* mode, unsigned create_mode) {
  reset();
  open_plan plan;
  if (!plan_open(mode, plan)) return result_failed;
  const unistr& expanded = expand_path(path);
  if (expanded.empty()) return result_failed;
  int fd = -1;
  // Opened without waiting, so that a named pipe with nobody at the other end cannot hold the
  // caller for ever (reading it gives the end of the data, writing it fails); then a file is
  // made blocking again for its reads and writes. A pipe or socket is not: whoever holds its
  // other end open and sends nothing would hold each read (or write) for ever.
  if (plan.guarded ? fs::open_guarded_file(expanded.view(), plan.flags, fd) != fs::ok
                   : open_in_drive(expanded.view(), plan.flags | O_NONBLOCK, fd, create_mode) !=
                         fs::ok)
    return result_failed;
  struct stat st {};
  const bool looked = ::fstat(fd, &st) == 0;
  // The open set no status flag but O_NONBLOCK (F_SETFL takes only those, not the access mode
  // or creation flags), so setting none clears it without asking for the flags first.
  if (!(looked && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))) ::fcntl(fd, F_SETFL, 0);
  return adopt(fd, plan.bits, plan.truncate, looked ? &st : nullptr);
}

int file_handle::create_own(const unistr& path, unsigned create_mode, std::string* refusal) {
  reset();
  open_plan plan;
  plan_open("wb", plan);
  const unistr& expanded = expand_path(path);
  if (expanded.empty()) return result_failed;
  fs::guard_result why;
  int fd = -1;
  fs::create_own_in_drive(expanded.view(), create_mode, why, fd);
  if (fd < 0) {
    // Something stood at the name that is not the caller's to write: no waiting makes it so.
    // (A step of the path that is no folder is a path that leads nowhere, as before.)
    const bool refused = why.verdict != fs::guard_verdict::missing &&
                         why.verdict != fs::guard_verdict::failed && why.error != ENOTDIR;
    if (refused && refusal) *refusal = fs::guard_message(why, expanded.str());
    errno = why.error != 0 ? why.error : EEXIST;
    return result_failed;
  }
  return adopt(fd, plan.bits, false, nullptr);  // emptied already, once it passed
}

void file_handle::take_for_reading(int fd, const status& opened) {
  reset();
  fd_ = fd;
  mode_bits_ = mode_read | mode_binary;
  opened_ = opened;
}

int file_handle::adopt(int fd, uint32_t bits, bool truncate, const struct stat* known) {
  // A folder opens for reading on Linux but gives no bytes: refuse it here, so that it reads
  // as "could not be opened" rather than as an empty file.
  struct stat seen {};
  const bool looked = known != nullptr ? (seen = *known, true) : ::fstat(fd, &seen) == 0;
  if (looked && S_ISDIR(seen.st_mode)) {
    ::close(fd);
    return result_failed;
  }
  if ((bits & mode_write) != 0) {
    if (read_only_file(fd) || (truncate && ::ftruncate(fd, 0) != 0)) {
      ::close(fd);
      return result_failed;
    }
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  if (looked) opened_ = status_of(seen);
  fd_ = fd;
  mode_bits_ = bits;
  return result_ok;
}

void file_handle::will_need(uint64_t length) {
  if (fd_ >= 0 && length > 0) ::posix_fadvise(fd_, 0, off_t(length), POSIX_FADV_WILLNEED);
}

void file_handle::read_around_cache() {
  around_cache_ = fd_ >= 0 && (mode_bits_ & mode_write) == 0 && !fetched_from_afar(fd_);
}

void file_handle::choose_around_cache(const void* buffer, size_t length) {
  // A read that ended short of a block (the file's end) leaves the position off a boundary,
  // and the read after it goes through the cache.
  const bool wanted = around_cache_ && reinterpret_cast<uintptr_t>(buffer) % byte_alignment == 0 &&
                      length % byte_alignment == 0 && position_ % int64_t(byte_alignment) == 0;
  if (wanted == direct_) return;
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0 && ::fcntl(fd_, F_SETFL, wanted ? flags | O_DIRECT : flags & ~O_DIRECT) == 0) {
    direct_ = wanted;
  } else if (wanted) {
    around_cache_ = false;  // the file system does not read so
  }
}

void file_handle::start_write_out(int64_t offset, int64_t length) {
  if (fd_ >= 0 && length > 0)
    ::sync_file_range(fd_, off_t(offset), off_t(length), SYNC_FILE_RANGE_WRITE);
}

void file_handle::note_direction(direction now) {
  last_direction_ = last_direction_ == none || last_direction_ == now ? now : none;
}

int64_t file_handle::read(void* buffer, size_t item_size, size_t count) {
  if (fd_ < 0 || (item_size && count > std::numeric_limits<size_t>::max() / item_size)) {
    error_ = true;
    return -1;
  }
  const size_t wanted = item_size * count;
  size_t done = 0;
  bool failed = false;
  while (done < wanted) {
    char* into = static_cast<char*>(buffer) + done;
    const size_t step = std::min(wanted - done, max_transfer);
    if (around_cache_) choose_around_cache(into, step);
    const ssize_t n = ::read(fd_, into, step);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EINVAL && direct_) {
      // The file system takes the flag but not the read: through the cache from now on.
      around_cache_ = false;
      choose_around_cache(into, step);
      if (!direct_) continue;
    }
    if (n <= 0) {
      failed = n < 0;
      break;
    }
    done += size_t(n);
    position_ += n;
  }
  note_direction(reading);
  if (done < wanted) at_end_ = true;
  if (failed) {
    error_ = true;
    if (done == 0) return -1;
  }
  return item_size ? int64_t(done / item_size) : 0;
}

int64_t file_handle::write(const void* buffer, size_t item_size, size_t count) {
  if (fd_ < 0 || (item_size && count > std::numeric_limits<size_t>::max() / item_size)) {
    error_ = true;
    return -1;
  }
  const size_t wanted = item_size * count;
  size_t done = 0;
  while (done < wanted) {
    const ssize_t n =
        ::write(fd_, static_cast<const char*>(buffer) + done, std::min(wanted - done, max_transfer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  position_ += int64_t(done);
  note_direction(writing);
  if (done < wanted) {
    error_ = true;
    return -1;
  }
  return item_size ? int64_t(count) : 0;
}

int file_handle::seek(int64_t offset, int from) {
  at_end_ = false;
  const int whence = from == from_begin ? SEEK_SET : from == from_current ? SEEK_CUR
                     : from == from_end ? SEEK_END : -1;
  if (fd_ < 0 || whence < 0) return result_failed;
  const off_t moved = ::lseek(fd_, off_t(offset), whence);
  if (moved < 0) return result_failed;
  position_ = int64_t(moved);
  return result_ok;
}

int file_handle::flush() { return fd_ >= 0 && ::fsync(fd_) == 0 ? result_ok : result_failed; }

int file_handle::close() {
  const bool was_open = fd_ >= 0;
  const bool closed = was_open && ::close(fd_) == 0;
  fd_ = -1;
  reset();
  return was_open && closed ? result_ok : result_failed;
}

}  // namespace qr
