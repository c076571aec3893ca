#pragma once
// Internal to the table: holds the whole-table lock for one write when the handle does not
// hold it already.

#include "platform/xbase/codes.h"
#include "platform/xbase/table.h"

namespace qr::xbase {

class table::write_scope {
 public:
  explicit write_scope(table& t) : table_(t) {
    if (!t.is_open()) {
      result_ = code::err_closed;
    } else if (!t.writable_) {
      result_ = code::err_read_only;
    } else if (!t.locked_) {
      result_ = t.lock_all(wait_forever);
      took_ = result_ == code::success;
    }
  }
  ~write_scope() {
    if (took_) table_.release_lock();
  }
  write_scope(const write_scope&) = delete;
  write_scope& operator=(const write_scope&) = delete;

  // code::success when the write may go ahead.
  int result() const { return result_; }
  // Ends the write: releases a lock taken for it and gives `rc`, or the release's failure.
  int end(int rc) {
    if (!took_) return rc;
    took_ = false;
    int released = table_.release_lock();
    return rc != code::success ? rc : released;
  }

 private:
  table& table_;
  int result_ = code::success;
  bool took_ = false;
};

}  // namespace qr::xbase
