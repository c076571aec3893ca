#include "catalog/path_lookup.h"

#include <string>

#include "catalog/path_text.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/tag_cursor.h"

namespace qr::catalog {

int find_path(catalog_table& t, std::string_view hash_tag, int path_column, std::string_view path,
              path_match& out) {
  out = {};
  if (!t.is_open()) return xbase::code::err_closed;
  xbase::tag_cursor cursor(t.data(), t.index());
  int rc = cursor.select(hash_tag);
  if (rc != xbase::code::success) return rc;
  rc = cursor.seek(double(path_hash(path)));
  if (rc == xbase::code::after || rc == xbase::code::eof) return xbase::code::success;
  const std::string key = cursor.key();
  std::string stored;
  while (rc == xbase::code::success && cursor.key() == key) {
    if (!t.data().deleted()) {
      if ((rc = t.text(path_column, stored)) != xbase::code::success) return rc;
      if (stored == path) {
        out = {cursor.recno(), true};
        return xbase::code::success;
      }
      if (out.recno == 0 && equal_ignoring_case(stored, path)) out.recno = cursor.recno();
    }
    rc = cursor.skip();
  }
  return rc == xbase::code::eof || rc == xbase::code::success ? int(xbase::code::success) : rc;
}

}  // namespace qr::catalog
