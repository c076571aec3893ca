#include "catalog/locked_write.h"

#include "catalog/catalog_codes.h"
#include "platform/xbase/codes.h"

namespace qr::catalog {

namespace {

// Lets `fill` set the row, then writes it with `write`: code::success, fill's failure (the
// changes are dropped), code::duplicate_row, or `failure`.
int fill_and_write(catalog_table& t, const row_filler& fill, int (xbase::table::*write)(),
                   int failure) {
  xbase::table& d = t.data();
  const int filled = fill(t);
  if (filled != code::success) {
    d.discard();
    return filled;
  }
  const int rc = (d.*write)();
  if (rc == xbase::code::success) return code::success;
  return rc == xbase::code::unique ? code::duplicate_row : failure;
}

}  // namespace

int under_lock(catalog_table& t, const std::function<int()>& work) {
  if (!t.is_open() || t.data().lock_all() != xbase::code::success) return code::lock_failed;
  const int rc = work();
  const int released = t.data().unlock();
  if (rc == code::success && released != xbase::code::success) return code::unlock_failed;
  return rc;
}

int append_row(catalog_table& t, const row_filler& fill) {
  if (t.data().append_start() != xbase::code::success) return code::append_start_failed;
  return fill_and_write(t, fill, &xbase::table::append, code::append_failed);
}

int change_row(catalog_table& t, const row_filler& change) {
  return fill_and_write(t, change, &xbase::table::flush, code::write_failed);
}

int append_locked(catalog_table& t, const row_filler& fill) {
  return under_lock(t, [&] { return append_row(t, fill); });
}

int put_integer(catalog_table& t, int column, int64_t value, int failure) {
  const int rc = t.set_integer(column, value);
  if (rc == xbase::code::success) return code::success;
  return rc == xbase::code::err_overflow ? code::value_too_wide : failure;
}

int put_text(catalog_table& t, int column, std::string_view text, int failure) {
  return t.set_text(column, text) == xbase::code::success ? code::success : failure;
}

}  // namespace qr::catalog
