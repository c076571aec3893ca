#include "catalog/table_copy.h"

#include <algorithm>
#include <string>
#include <vector>

#include "catalog/catalog_codes.h"
#include "platform/xbase/codes.h"

namespace qr::catalog {
namespace {

int append_rows(xbase::table& from, catalog_table& to, std::span<const int> zeroed) {
  const table_definition& def = *to.definition();
  // For each column of the target, the source's column of that name (negative: none).
  std::vector<int> source_column(def.fields.size());
  for (size_t c = 0; c < def.fields.size(); ++c)
    source_column[c] = from.field_index(def.fields[c].name);
  xbase::table& t = to.data();
  std::string value;
  int rc = from.top();
  while (rc == xbase::code::success) {
    if (t.append_start() != xbase::code::success) return code::failed;
    for (int c : zeroed) to.set_integer(c, 0);
    for (size_t c = 0; c < source_column.size(); ++c) {
      if (source_column[c] < 0 || !to.has_column(int(c))) continue;
      if (std::find(zeroed.begin(), zeroed.end(), int(c)) != zeroed.end()) continue;
      if (from.get_text(source_column[c], value) != xbase::code::success) return code::failed;
      to.set_text(int(c), value);  // a value that does not fit the target's column stays blank
    }
    const int appended = t.append();
    if (appended == xbase::code::success && from.deleted()) {
      if (t.delete_row() != xbase::code::success || t.flush() != xbase::code::success)
        return code::failed;
    } else if (appended != xbase::code::success && appended != xbase::code::unique) {
      return code::failed;
    }
    rc = from.skip();
  }
  return rc == xbase::code::eof ? code::success : code::failed;
}

}  // namespace

int copy_table(const std::filesystem::path& source, const std::filesystem::path& target,
               const table_definition& def, std::span<const int> zeroed) {
  xbase::table from;
  if (from.open(source) != xbase::code::success) return code::failed;
  catalog_table to;
  int rc = to.open(target, def, code::open_failed, code::create_failed);
  if (rc != code::success) return rc;
  if (to.data().lock_all() != xbase::code::success) return code::failed;
  rc = append_rows(from, to, zeroed);
  const int released = to.data().unlock();
  const int closed = to.close();
  if (rc == code::success && (released != xbase::code::success || closed != xbase::code::success))
    rc = code::failed;
  return rc;
}

}  // namespace qr::catalog
