#include "catalog/path_lookup.h"

#include <string>

#include "catalog/path_text.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/compound_index.h"

namespace qr::catalog {

int find_path(catalog_table& t, std::string_view hash_tag, int path_column, std::string_view path,
              path_match& out) {
  out = {};
  if (!t.is_open()) return xbase::code::err_closed;
  // Through the index itself rather than a cursor: a path not recorded (every new folder of a
  // backup) is known from the index alone, without reading the row after it.
  xbase::compound_index& index = t.index();
  const int tag = index.find_tag(hash_tag);
  if (tag < 0) return tag;
  xbase::value hash;
  hash.type = xbase::value_type::numeric;
  hash.number = double(path_hash(path));
  std::string key, found;
  uint32_t recno = 0;
  int rc = index.key_of(tag, hash, false, key);
  if (rc == xbase::code::success) rc = index.seek(tag, key, 0, found, recno);
  std::string stored;
  while (rc == xbase::code::success && found == key) {
    if ((rc = t.data().go(recno)) != xbase::code::success)
      return rc == xbase::code::err_record ? int(xbase::code::err_corrupt) : rc;
    if (!t.data().deleted()) {
      if ((rc = t.text(path_column, stored)) != xbase::code::success) return rc;
      if (stored == path) {
        out = {recno, true};
        return xbase::code::success;
      }
      if (out.recno == 0 && equal_ignoring_case(stored, path)) out.recno = recno;
    }
    rc = index.step(tag, true, found, recno);
  }
  return rc == xbase::code::eof || rc == xbase::code::success ? int(xbase::code::success) : rc;
}

}  // namespace qr::catalog
