// Writing rows and the whole-table lock.

#include <algorithm>

#include "platform/xbase/byte_order.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/field_codec.h"
#include "platform/xbase/table.h"
#include "platform/xbase/table_observer.h"
#include "platform/xbase/table_write_scope.h"
#include "platform/xbase/writer_lock.h"

namespace qr::xbase {

int table::lock_files(int timeout_ms) {
  if (writable_ && writer_locks_kept_apart()) {
    if (!writer_lock_.valid()) writer_lock_ = open_writer_lock(data_.get());
    if (!writer_lock_.valid()) return code::err_lock;
    return lock_whole_file(writer_lock_.get(), timeout_ms);
  }
  const lock_kind kind = lock_kind_of();
  int rc = lock_whole_file(data_.get(), timeout_ms, kind);
  if (rc != code::success) return rc;
  if (memo_.is_open() && (rc = lock_whole_file(memo_.fd(), timeout_ms, kind)) != code::success) {
    unlock_whole_file(data_.get());
    return rc;
  }
  return code::success;
}

int table::unlock_files() {
  if (writer_lock_.valid()) return unlock_whole_file(writer_lock_.get());
  const int memo_rc = memo_.is_open() ? unlock_whole_file(memo_.fd()) : code::success;
  const int data_rc = unlock_whole_file(data_.get());
  return memo_rc != code::success ? memo_rc : data_rc;
}

int table::lock_all(int timeout_ms) {
  if (!is_open()) return code::err_closed;
  if (locked_) return code::success;
  int rc = lock_files(timeout_ms);
  if (rc != code::success) return rc;
  // Other handles may have written since: the count and the memo file's end are read anew.
  rc = record_count(count_);
  if (rc == code::success && memo_.is_open()) rc = memo_.begin_gathering();
  written_count_ = count_;
  gathered_rows_.clear();
  ++image_epoch_;
  date_written_ = false;
  if (rc == code::success) {
    locked_ = true;
    if (observer_ && (rc = observer_->locked(*this)) != code::success) locked_ = false;
  }
  if (rc != code::success) {
    memo_.end_gathering();
    unlock_files();
    return rc;
  }
  return code::success;
}

int table::release_lock() {
  if (!locked_) return code::success;
  // The rows first: the index stamps itself with the row count they make.
  int rc = write_ahead();
  const int gathered = write_gathered();
  if (rc == code::success) rc = gathered;
  if (rc == code::success && date_written_) {
    // A hold that went past midnight ends with the day it ended on.
    dbf::header h;
    dbf::today(h);
    const uint8_t now[3] = {h.year, h.month, h.day};
    if (!std::equal(now, now + 3, written_date_)) rc = write_header_date();
  }
  date_written_ = false;
  const int observed = observer_ ? observer_->unlocking(*this) : code::success;
  if (rc == code::success) rc = observed;
  locked_ = false;
  memo_.end_gathering();
  gathered_rows_.clear();
  if (gathered_rows_.capacity() > gather_limit * 2) gathered_rows_.shrink_to_fit();
  const int unlocked = unlock_files();
  if (rc == code::success) rc = unlocked;
  return rc;
}

int table::write_gathered() {
  if (!locked_) return code::success;
  int rc = memo_.is_open() ? memo_.flush() : code::success;
  if (rc == code::success && !gathered_rows_.empty()) {
    // The rows and the end-of-file byte in one write, then the count that makes them visible.
    gathered_rows_.push_back(dbf::end_of_file);
    rc = write_at(data_.get(), gathered_rows_.data(), gathered_rows_.size(),
                  row_offset(written_count_ + 1));
    gathered_rows_.pop_back();
    if (rc == code::success) rc = write_header_count(count_);
  }
  if (rc != code::success) drop_gathered();
  return rc;
}

int table::write_ahead() {
  if (dirty_end_ <= dirty_first_) return code::success;
  const uint32_t first = dirty_first_, end = dirty_end_;
  dirty_first_ = dirty_end_ = 0;
  if (ahead_epoch_ != image_epoch_) return code::success;  // given up already
  const size_t length = layout_.record_length();
  const int rc = write_at(data_.get(), ahead_.data() + size_t(first) * length,
                          size_t(end - first) * length, row_offset(ahead_first_ + first));
  if (rc != code::success) {
    ahead_epoch_ = 0;
    ++image_epoch_;
    // The index was told of changes the file may not hold: it follows the rows there are.
    if (observer_) observer_->after_pack(*this);
  }
  return rc;
}

void table::drop_gathered() {
  if (!locked_) return;
  write_ahead();  // rows of the file's own, which stay
  ++image_epoch_;
  const bool dropped = count_ > written_count_;
  gathered_rows_.clear();
  count_ = written_count_;
  memo_.end_gathering();
  if (memo_.is_open()) memo_.begin_gathering();
  if (!appending_ && recno_ > count_) set_no_row();
  // Rows went that the index was told of: it follows as after a pack, from the rows there are.
  if (dropped && observer_) observer_->after_pack(*this);
}

int table::unlock() {
  if (!is_open()) return code::err_closed;
  int rc = flush();
  int released = release_lock();
  return rc != code::success ? rc : released;
}

int table::write_header_count(uint32_t count) {
  dbf::header h;
  dbf::today(h);
  uint8_t buf[7] = {h.year, h.month, h.day};
  store_le32(buf + 3, count);
  int rc = write_at(data_.get(), buf, sizeof buf, dbf::at::update_date);
  if (rc == code::success && locked_) {
    count_ = written_count_ = count;
    gathered_rows_.clear();
  }
  return rc;
}

int table::write_row(uint32_t recno, const std::vector<uint8_t>& image, bool may_wait) {
  if (locked_ && recno > written_count_ && recno <= count_) {
    const size_t at = size_t(recno - written_count_ - 1) * image.size();
    std::copy(image.begin(), image.end(), gathered_rows_.begin() + std::ptrdiff_t(at));
    return code::success;
  }
  if (may_wait && locked_ && ahead_holds(recno)) {
    const uint32_t at = recno - ahead_first_;
    std::copy(image.begin(), image.end(),
              ahead_.begin() + std::ptrdiff_t(size_t(at) * image.size()));
    if (dirty_end_ <= dirty_first_) {
      dirty_first_ = at;
      dirty_end_ = at + 1;
    } else {
      dirty_first_ = std::min(dirty_first_, at);
      dirty_end_ = std::max(dirty_end_, at + 1);
    }
    return code::success;
  }
  // A row on disk may point at memo text only gathered so far: the text goes first.
  int rc = memo_.is_open() ? memo_.flush() : code::success;
  if (rc != code::success) {
    drop_gathered();
    return rc;
  }
  rc = write_at(data_.get(), image.data(), image.size(), row_offset(recno));
  if (ahead_epoch_ == image_epoch_ && recno >= ahead_first_ &&
      recno - ahead_first_ < ahead_count_) {
    if (rc == code::success)
      std::copy(image.begin(), image.end(),
                ahead_.begin() + std::ptrdiff_t(size_t(recno - ahead_first_) * image.size()));
    else
      ahead_epoch_ = 0;  // what the file holds now is not known
  }
  return rc;
}

int table::write_header_date() {
  dbf::header h;
  dbf::today(h);
  uint8_t buf[3] = {h.year, h.month, h.day};
  return write_at(data_.get(), buf, sizeof buf, dbf::at::update_date);
}

int table::write_header_date_once() {
  if (!locked_) return write_header_date();
  if (date_written_) return code::success;
  dbf::header h;
  dbf::today(h);
  const uint8_t buf[3] = {h.year, h.month, h.day};
  const int rc = write_at(data_.get(), buf, sizeof buf, dbf::at::update_date);
  if (rc == code::success) {
    std::copy(buf, buf + 3, written_date_);
    date_written_ = true;
  }
  return rc;
}

int table::write_pending_memos(std::vector<uint8_t>& image) {
  for (const int i : memo_fields_) {
    const pending_text& pending = pending_memo_[size_t(i)];
    if (!pending.set) continue;
    if (!memo_.is_open()) return code::err_memo_missing;
    uint32_t block = 0;
    int rc = memo_.append(pending.text, block);
    if (rc != code::success) return rc;
    put_memo_block(layout_.field(i), image, block);
  }
  return code::success;
}

int table::append_start() {
  if (!is_open()) return code::err_closed;
  if (!writable_) return code::err_read_only;
  int rc = flush();
  if (rc != code::success) return rc;
  set_no_row();
  appending_ = true;
  changed_ = true;
  return code::success;
}

int table::blank() {
  int rc = check_row_writable();
  if (rc != code::success) return rc;
  const uint8_t mark = row_[0];
  row_ = layout_.blank_row();
  row_[0] = mark;
  for (int i = 0; i < layout_.field_count(); ++i) {
    if (layout_.field(i).is_memo()) {
      pending_memo_[size_t(i)].set = true;
      pending_memo_[size_t(i)].text.clear();
    }
    mark_changed(i);
  }
  return code::success;
}

int table::append() {
  if (!is_open()) return code::err_closed;
  if (!appending_) return code::err_record;
  write_scope scope(*this);
  if (scope.result() != code::success) return scope.result();
  if (count_ == UINT32_MAX) return scope.end(code::err_record);
  const uint32_t recno = count_ + 1;
  int rc = code::success;
  if (observer_ && (rc = observer_->before_append(*this, recno, row())) != code::success) {
    set_no_row();
    return scope.end(rc);
  }
  // Gathered under the lock (see write_gathered for the order the files get it in); a lock
  // taken just for this row writes it when it ends, below.
  rc = write_pending_memos(row_);
  if (rc != code::success) return scope.end(rc);
  gathered_rows_.insert(gathered_rows_.end(), row_.begin(), row_.end());
  count_ = recno;
  clear_changes();
  appending_ = false;
  eof_ = false;
  recno_ = recno;
  if (observer_) rc = observer_->after_append(*this, recno, row());
  if (rc == code::success && gathered_full()) rc = write_gathered();
  return scope.end(rc);
}

int table::set_mark(uint8_t mark) {
  int rc = check_row_writable();
  if (rc != code::success) return rc;
  row_[0] = mark;
  mark_changed_ = changed_ = true;
  return code::success;
}

int table::delete_row() { return set_mark(dbf::row_deleted); }

int table::recall() { return set_mark(dbf::row_live); }

int table::flush() {
  if (!is_open()) return code::err_closed;
  if (!changed_ || appending_) return code::success;
  if (recno_ == 0 || eof_) {
    clear_changes();
    return code::success;
  }
  return update_row();
}

int table::update_row() {
  write_scope scope(*this);
  if (scope.result() != code::success) return scope.result();
  // Merge into the row as it stands now, so that other handles' changes to other columns stay.
  std::vector<uint8_t> stored;
  int rc = code::success;
  if (loaded_is_current())
    stored = loaded_;
  else if ((rc = read_row(recno_, stored)) != code::success)
    return scope.end(rc == code::eof ? code::err_record : rc);
  std::vector<uint8_t> merged = stored;
  for (int i = 0; i < layout_.field_count(); ++i) {
    if (!dirty_[size_t(i)] || pending_memo_[size_t(i)].set) continue;
    const field_info& f = layout_.field(i);
    std::copy_n(row_.begin() + f.offset, f.length, merged.begin() + f.offset);
  }
  if (mark_changed_) merged[0] = row_[0];
  const row_view before{&layout_, stored};
  if (observer_ && (rc = observer_->before_update(*this, recno_, before,
                                                  row_view{&layout_, merged})) != code::success) {
    row_ = stored;
    clear_changes();
    return scope.end(rc);
  }
  // A row that points at no new memo text may wait in the block it was read with.
  bool new_memo = false;
  for (const int i : memo_fields_) new_memo = new_memo || pending_memo_[size_t(i)].set;
  rc = write_pending_memos(merged);
  if (rc == code::success) rc = write_row(recno_, merged, !new_memo);
  if (rc == code::success) rc = write_header_date_once();
  if (rc != code::success) return scope.end(rc);
  row_ = std::move(merged);
  clear_changes();
  if (locked_) {
    loaded_ = row_;
    loaded_epoch_ = image_epoch_;
  }
  if (observer_) rc = observer_->after_update(*this, recno_, before, row());
  return scope.end(rc);
}

int table::discard() {
  if (!is_open()) return code::err_closed;
  if (appending_ || recno_ == 0 || eof_) {
    if (appending_) set_no_row();
    clear_changes();
    return code::success;
  }
  if (!changed_) return code::success;
  std::vector<uint8_t> stored;
  int rc = read_row(recno_, stored);
  if (rc != code::success) {
    set_no_row();
    return rc == code::eof ? code::success : rc;
  }
  row_ = std::move(stored);
  clear_changes();
  return code::success;
}

}  // namespace qr::xbase
