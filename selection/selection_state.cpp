#include "selection/selection_state.h"

#include "platform/xbase/codes.h"
#include "selection/selection_codes.h"

namespace qr::selection {

selection_state& state() {
  static selection_state s;
  return s;
}

std::unique_lock<std::recursive_mutex> export_lock() {
  return std::unique_lock<std::recursive_mutex>(state().mutex);
}

write_lock::write_lock(tree_table& t) : t_(t) {
  if (t.data().locked()) {
    ok_ = true;
  } else {
    ok_ = t.data().lock_all() == xbase::code::success;
    took_ = ok_;
  }
}

int write_lock::release() {
  if (!took_) return ok_ ? code::success : code::unlock_failed;
  took_ = false;
  return t_.data().unlock() == xbase::code::success ? code::success : code::unlock_failed;
}

int update_rows(tree_table& t, const std::vector<uint32_t>& rows, column_values values) {
  write_lock lock(t);
  if (!lock.held()) return code::unlock_failed;
  int rc = xbase::code::success;
  for (uint32_t recno : rows) {
    if ((rc = t.go(recno)) != xbase::code::success) break;
    for (const auto& [c, v] : values)
      if ((rc = t.set(c, v)) != xbase::code::success) break;
    if (rc != xbase::code::success || (rc = t.data().flush()) != xbase::code::success) break;
  }
  const int released = lock.release();
  return rc != xbase::code::success ? int(code::unlock_failed) : released;
}

int update_row(tree_table& t, uint32_t recno, column_values values) {
  return update_rows(t, std::vector<uint32_t>{recno}, values);
}

}  // namespace qr::selection
