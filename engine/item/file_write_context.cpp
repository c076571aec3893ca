#include "engine/item/file_write_context.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/fs/attribute_store.h"
#include "platform/fs/file_attributes.h"
#include "platform/os/whole_write.h"
#include "platform/security/security_descriptor_posix.h"
#include "platform/winbackup/system_file_protection.h"

namespace qr::engine {

namespace {

// Zero runs of this size become holes in a sparse file.
inline constexpr size_t hole_size = 4096;

bool all_zero(const uint8_t* data, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (data[i] != 0) return false;
  return true;
}

}  // namespace

file_write_context::~file_write_context() { close(); }

fs::result file_write_context::open_for_restore(file_info* properties, const restore_place& place,
                                                folder_cache* folders) {
  const fs::result r = open_folder(properties, place, folders);
  return r == fs::ok ? create() : r;
}

fs::result file_write_context::open_folder(file_info* properties, const restore_place& place,
                                           folder_cache* folders) {
  close();
  place_ = &place;
  properties_ = properties;
  writing_ = true;
  sparse_ = properties && (properties->attributes & fs::attr_sparse);
  return folder_.open(place, true, folders);
}

fs::result file_write_context::create() {
  if (!folder_.is_open()) return fs::path_not_found;
  // A file with no name until it is whole: nothing partial ever stands at the target, and a
  // restore that ends abruptly leaves nothing behind. Where the file system has no such
  // files, a named one is made beside the target. So is it where /proc is missing: without
  // the privilege to link a descriptor itself, its /proc name is the only way to name it, and
  // a file that can never be named would be lost once written.
  static const bool can_name_unnamed = ::access("/proc/self/fd", X_OK) == 0;
  if (can_name_unnamed) {
    fd_ = folder_.open_entry(".", O_WRONLY | O_TMPFILE, 0666);
    if (fd_ >= 0) return fs::ok;
  }
  for (int i = 0; i < confined_folder::temp_attempts && fd_ < 0; ++i) {
    temp_name_ = confined_folder::temp_name();
    fd_ = folder_.open_entry(temp_name_, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const fs::result failure = fs::from_errno(errno);
    temp_name_.clear();
    return failure;
  }
  return fs::ok;
}

fs::result file_write_context::open_for_verify(const restore_place& place) {
  close();
  place_ = nullptr;
  writing_ = false;
  const fs::result r = folder_.open(place, false);
  if (r != fs::ok) return r;
  fd_ = folder_.open_regular_leaf(other_kind_);
  if (fd_ < 0) return other_kind_ ? fs::access_denied : fs::from_errno(errno);
  // The disk reads the file while the stored copy is being inflated: a verify then waits no
  // longer than a restore of the same set.
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_WILLNEED);
  return fs::ok;
}

int file_write_context::write(const void* data, size_t length) {
  if (fd_ < 0 || !writing_) return not_open;
  if (failed_) return failed_before;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  bool ok = true;
  if (sparse_) {
    for (size_t at = 0; ok && at < length; at += hole_size) {
      const size_t n = std::min(hole_size, length - at);
      if (n == hole_size && all_zero(p + at, n))
        ok = ::lseek(fd_, off_t(n), SEEK_CUR) >= 0;
      else
        ok = os::write_whole(fd_, p + at, n);
    }
  } else {
    ok = os::write_whole(fd_, p, length);
  }
  if (!ok) {
    failed_ = true;
    return -1;
  }
  written_ += length;
  return int(length);
}

int file_write_context::compare(const void* data, size_t length) {
  if (fd_ < 0 && other_kind_) return differs;
  if (fd_ < 0 || writing_) return not_open;
  if (mismatch_) return mismatch_seen;
  if (!compare_buffer_) compare_buffer_ = std::make_unique_for_overwrite<uint8_t[]>(compare_size);
  const uint8_t* expected = static_cast<const uint8_t*>(data);
  while (length > 0) {
    const size_t want = std::min(length, compare_size);
    size_t got = 0;
    while (got < want) {
      const ssize_t n = ::read(fd_, compare_buffer_.get() + got, want - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += size_t(n);
    }
    if (got != want || std::memcmp(compare_buffer_.get(), expected, want) != 0) {
      mismatch_ = true;
      return differs;
    }
    expected += want;
    length -= want;
  }
  return 0;
}

int file_write_context::check_end() {
  if (fd_ < 0 || writing_) return not_open;
  uint8_t extra;
  if (::read(fd_, &extra, 1) > 0) {
    mismatch_ = true;
    return differs;
  }
  return 0;
}

fs::result file_write_context::put_in_place() {
  if (sparse_ && ::ftruncate(fd_, off_t(written_)) != 0) return fs::from_errno(errno);
  // What cannot be set stays as it is, as when the file is stamped by path.
  security::new_file_state made;
  bool made_known = false;
  // The archive mark of a cleared bit goes on once the file is in place: its security and the
  // link or rename that names it move its change time, which the mark must cover.
  fs::owed_mark owed;
  if (properties_ && !winbackup::is_file_protected(place_->path.view())) {
    made_known = fs::stamp_new_file(fd_, properties_->attributes,
                                    stamp_file_time(properties_->created),
                                    stamp_file_time(properties_->accessed),
                                    stamp_file_time(properties_->modified),
                                    owed, descriptor_.empty() ? nullptr : &made.status) == fs::ok;
    unstamped_ = !made_known;
  }
  if (!descriptor_.empty()) {
    made.inherited_acl = !folder_.gives_no_acl();
    security::apply_descriptor(fd_, descriptor_.data(), descriptor_.size(),
                               made_known ? &made : nullptr);
  }
  if (!temp_name_.empty()) {
    if (::renameat(folder_.fd(), temp_name_.c_str(), folder_.fd(), folder_.leaf().c_str()) != 0)
      return fs::from_errno(errno);
    temp_name_.clear();
  } else if (const fs::result named = name_unnamed(); named != fs::ok) {
    return named;
  }
  if (made_known && fs::mark_new_file(fd_, owed) != fs::ok) unstamped_ = true;
  return fs::ok;
}

int file_write_context::link_unnamed(const char* name) const {
  // Linking a descriptor needs, on hosts before Linux 6.10, a privilege that linking its
  // /proc name does not.
  static std::atomic<bool> through_proc{false};
  if (!through_proc.load(std::memory_order_relaxed)) {
    if (::linkat(fd_, "", folder_.fd(), name, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT) return -1;
  }
  char proc_name[32];
  std::snprintf(proc_name, sizeof proc_name, "/proc/self/fd/%d", fd_);
  if (::linkat(AT_FDCWD, proc_name, folder_.fd(), name, AT_SYMLINK_FOLLOW) != 0) return -1;
  through_proc.store(true, std::memory_order_relaxed);
  return 0;
}

fs::result file_write_context::name_unnamed() {
  if (link_unnamed(folder_.leaf().c_str()) == 0) return fs::ok;
  // An existing entry is replaced whole, never written through.
  if (errno != EEXIST) return fs::from_errno(errno);
  return folder_.replace_leaf([this](const char* temp) { return link_unnamed(temp); });
}

fs::result file_write_context::finish() {
  if (fd_ < 0 || finished_) return fs::ok;
  finished_ = true;
  if (!writing_) return fs::ok;
  fs::result r = failed_ ? fs::io_device : put_in_place();
  if (r != fs::ok) {
    if (!temp_name_.empty()) ::unlinkat(folder_.fd(), temp_name_.c_str(), 0);
    temp_name_.clear();
    ::close(fd_);
    fd_ = -1;
  }
  return r;
}

void file_write_context::close() {
  if (writing_ && !temp_name_.empty() && folder_.is_open())
    ::unlinkat(folder_.fd(), temp_name_.c_str(), 0);
  // Freed here, by the thread that made it.
  std::string().swap(temp_name_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  folder_.close();
  finished_ = failed_ = mismatch_ = other_kind_ = false;
  written_ = 0;
  descriptor_.clear();
}

}  // namespace qr::engine
