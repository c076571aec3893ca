#include "engine/item/file_read_context.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "engine/item/own_file_changes.h"
#include "engine/item/scanned_file.h"
#include "engine/item/worker_streams.h"
#include "foundation/file_time.h"
#include "foundation/results.h"
#include "platform/fs/entry_read_open.h"
#include "platform/fs/file_time.h"

namespace qr::engine {

file_read_context::file_read_context() = default;

file_read_context::~file_read_context() {
  if (lent_) thread_body_streams().read_chunk_lent = false;
}

namespace {

// Opens the file the scan found by its name in its folder: false when it cannot be, or is no
// longer a regular file.
bool open_scanned(file_handle& file, const scanned_file& scanned, uint64_t recorded_size) {
  const int fd = fs::open_entry_for_reading(scanned.folder->fd(), scanned.host_name.c_str());
  if (fd < 0) return false;
  // A file of one chunk is read at once and looked at when read: whatever stands there then
  // (a file put in its place, a pipe) is told by that look. A longer one is looked at now,
  // before its reads are asked ahead, and never read when it is no file any longer.
  if (recorded_size > file_read_context::chunk_size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return false;
    }
  }
  file.take_for_reading(fd, scanned.handle_status());
  return true;
}

}  // namespace

int file_read_context::open(const unistr& path, uint64_t recorded_size,
                            const scanned_file* scanned) {
  remaining_ = recorded_size;
  count_ = 0;
  failed_ = failed_now_ = false;
  opened_ = {};
  if (scanned != nullptr && scanned->reachable()) {
    if (!open_scanned(file_, *scanned, recorded_size)) return result_failed;
  } else if (file_.open(path, "rb") != result_ok) {
    return result_failed;
  }
  // The open looked at the file anyway (or the listing did); one of several names is looked at
  // again between the backup's own changes to it, before any of it is read.
  opened_ = file_.opened_status().links > 1 ? settled_status(file_) : file_.opened_status();
  // A file's reads would otherwise start small and wait on the disk one after another; its
  // first stretch is asked for in one go (a big file's rest is read ahead as it goes). A file
  // of one chunk is asked for whole by its one read.
  if (recorded_size > chunk_size)
    file_.will_need(std::min<uint64_t>(recorded_size, will_need_bytes));
  return result_ok;
}

size_t file_read_context::next() {
  // Taken at the first read (an open only to ask the disk ahead needs none): the thread's own,
  // kept from one file to the next, so that a small file costs no allocation; nothing is
  // cleared, as every read fills what it reads into.
  if (chunk_ == nullptr) {
    body_streams& streams = thread_body_streams();
    if (!streams.read_chunk_lent) {
      if (!streams.read_chunk) streams.read_chunk = std::make_unique_for_overwrite<uint8_t[]>(chunk_size);
      streams.read_chunk_lent = lent_ = true;
      chunk_ = streams.read_chunk.get();
    } else {
      own_chunk_ = std::make_unique_for_overwrite<uint8_t[]>(chunk_size);
      chunk_ = own_chunk_.get();
    }
  }
  failed_now_ = false;
  count_ = size_t(std::min<uint64_t>(remaining_, chunk_size));
  if (count_ == 0) return 0;
  size_t got = 0;
  if (!failed_) {
    const int64_t n = file_.read(chunk_, 1, count_);
    got = n > 0 ? size_t(n) : 0;
    if (got < count_) failed_ = failed_now_ = true;
  }
  if (got < count_) {
    // The body ends with what was read: a stored body shorter than the size its item records
    // is what tells its restore that the file came back incomplete.
    count_ = got;
    remaining_ = 0;
    return count_;
  }
  remaining_ -= count_;
  return count_;
}

file_handle::status file_read_context::current_status() const { return settled_status(file_); }

file_handle::status file_read_context::put_back_access_time(const file_handle::status& finished,
                                                            const datetime& accessed,
                                                            uint32_t listed_attributes) {
  // A file opened without moving its access time (or read where the system keeps it, as
  // under relatime) has nothing to put back: no change of the backup's own to make or note.
  if (finished.size >= 0 && fs::from_timespec(finished.accessed) == stamp_file_time(accessed))
    return finished;
  return engine::put_back_access_time(file_, finished, accessed, listed_attributes);
}

bool changed_while_read(const file_handle::status& opened, const file_handle::status& finished,
                        const file_info& found) {
  if (opened.size < 0 || finished.size < 0 || !S_ISREG(finished.mode)) return true;
  const file_time written =
      file_time_from_unix(finished.modified.tv_sec, int32_t(finished.modified.tv_nsec));
  // The backup's own put-back of an access time, through another name of the file, is none.
  return uint64_t(finished.size) != found.size.low64() ||
         written != stamp_file_time(found.modified) ||
         opened.inode != finished.inode ||
         !only_own_changes(finished, opened.changed, finished.changed);
}

}  // namespace qr::engine
