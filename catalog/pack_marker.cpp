#include "catalog/pack_marker.h"

#include "catalog/catalog_codes.h"
#include "catalog/locked_write.h"
#include "catalog/table_query.h"
#include "foundation/job_key.h"

namespace qr::catalog {

int raise_pack_marker_locked(catalog_table& t, const pack_marker& marker) {
  const auto raise = [&](catalog_table& row) {
    return put_integer(row, marker.flag_column, 1, code::write_failed);
  };
  table_query query;
  const int found = query.start(t, marker.filter);
  query.free();
  if (found == code::row_found) return change_row(t, raise);
  if (found != code::no_row) return code::query_not_made;
  return append_row(t, [&](catalog_table& row) {
    const int rc = put_text(row, marker.key_column, key_pack_marker, code::append_failed);
    return rc == code::success ? raise(row) : rc;
  });
}

int raise_pack_marker(catalog_table& t, const pack_marker& marker) {
  return under_lock(t, [&] { return raise_pack_marker_locked(t, marker); });
}

}  // namespace qr::catalog
