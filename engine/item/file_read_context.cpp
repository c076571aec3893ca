#include "engine/item/file_read_context.h"

#include <algorithm>

#include "engine/item/own_file_changes.h"
#include "foundation/file_time.h"
#include "foundation/results.h"

namespace qr::engine {

file_read_context::file_read_context() : chunk_(std::make_unique<uint8_t[]>(chunk_size)) {}

int file_read_context::open(const unistr& path, uint64_t recorded_size) {
  remaining_ = recorded_size;
  count_ = 0;
  failed_ = failed_now_ = false;
  opened_ = {};
  if (file_.open(path, "rb") != result_ok) return result_failed;
  // The open looked at the file anyway; one of several names is looked at again between the
  // backup's own changes to it, before any of it is read.
  opened_ = file_.opened_status().links > 1 ? settled_status(file_) : file_.opened_status();
  // A file's reads would otherwise start small and wait on the disk one after another; its
  // first stretch is asked for in one go (a big file's rest is read ahead as it goes). A file
  // of one chunk is asked for whole by its one read.
  if (recorded_size > chunk_size)
    file_.will_need(std::min<uint64_t>(recorded_size, will_need_bytes));
  return result_ok;
}

size_t file_read_context::next() {
  failed_now_ = false;
  count_ = size_t(std::min<uint64_t>(remaining_, chunk_size));
  if (count_ == 0) return 0;
  size_t got = 0;
  if (!failed_) {
    const int64_t n = file_.read(chunk_.get(), 1, count_);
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
  return engine::put_back_access_time(file_, finished, accessed, listed_attributes);
}

bool changed_while_read(const file_handle::status& opened, const file_handle::status& finished,
                        const file_info& found) {
  if (opened.size < 0 || finished.size < 0) return true;
  const file_time written =
      file_time_from_unix(finished.modified.tv_sec, int32_t(finished.modified.tv_nsec));
  // The backup's own put-back of an access time, through another name of the file, is none.
  return uint64_t(finished.size) != found.size.low64() ||
         written != stamp_file_time(found.modified) ||
         opened.inode != finished.inode ||
         !only_own_changes(finished, opened.changed, finished.changed);
}

}  // namespace qr::engine
