#include "catalog/path_lookup.h"

#include <string>
#include <vector>

#include "catalog/path_text.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/compound_index.h"

namespace qr::catalog {

int find_path(catalog_table& t, std::string_view hash_tag, int path_column, std::string_view path,
              path_match& out) {
  out = {};
  if (!t.is_open()) return xbase::code::err_closed;
  // Through the index itself rather than a cursor: a path not recorded (every new folder of a
  // backup) is known from the index alone, without reading the row after it. The rows of the
  // hash come in one range, which takes the rows appended a moment ago where they wait: a
  // seek would first put them into every tag, before the leaves they go to were fetched.
  xbase::compound_index& index = t.index();
  const int tag = index.find_tag(hash_tag);
  if (tag < 0) return tag;
  std::vector<uint32_t> rows;
  int rc = index.rows_with_key(tag, double(path_hash(path)), rows);
  if (rc != xbase::code::success) return rc;
  std::string stored;
  for (const uint32_t recno : rows) {
    if ((rc = t.data().go(recno)) != xbase::code::success)
      return rc == xbase::code::err_record ? int(xbase::code::err_corrupt) : rc;
    if (t.data().deleted()) continue;
    if ((rc = t.text(path_column, stored)) != xbase::code::success) return rc;
    if (stored == path) {
      out = {recno, true};
      return xbase::code::success;
    }
    if (out.recno == 0 && equal_ignoring_case(stored, path)) out.recno = recno;
  }
  return xbase::code::success;
}

}  // namespace qr::catalog
