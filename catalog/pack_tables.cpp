// Packing the tables whose pack markers say that deleted rows are waiting.

#include <mutex>
#include <string_view>

#include "catalog/catalog_changes.h"
#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/change_route.h"
#include "catalog/qrcatalog.h"
#include "catalog/table_query.h"
#include "platform/xbase/codes.h"

namespace qr {
namespace {

using namespace catalog;

// When `marker` finds the table's marker row: clears its flag column and packs the table (with
// its memo file), all under one hold of the lock. 0 packed, 3 no marker set, code::failed.
int pack_if_marked(catalog_table& t, std::string_view marker, int flag) {
  if (!t.is_open() || t.data().lock_all() != xbase::code::success) return code::failed;
  table_query query;
  int rc = query.start(t, marker);
  query.free();
  if (rc == code::row_found) {
    const bool cleared = t.set_integer(flag, 0) == xbase::code::success;
    rc = cleared && pack_locked(t, true) == code::success ? xbase::code::success : code::failed;
  } else if (rc == code::no_row) {
    rc = xbase::code::eof;
  } else {
    rc = code::failed;
  }
  const int released = t.data().unlock();
  return released == xbase::code::success ? rc : code::failed;
}

}  // namespace

namespace catalog {

int pack_catalogue(catalog_state& s) {
  if (pack_if_marked(s.jobs.desktop(), "REC_ID = 'del_info'.AND.MED_TYPE = 1", jobs::med_type) <
          0 ||
      pack_if_marked(s.media.media(), "OWNER = 'del_info'.AND.TYPE = 1", media::type) < 0 ||
      pack_if_marked(s.media.medbkp(), "REC_ID = 'del_info'.AND.DEL_IND = 1", medbkp::del_ind) < 0)
    return code::failed;
  if (!s.index.folder().mapped() || s.schedules.open(s.index.folder().host()) != code::success)
    return code::failed;
  const bool packed =
      pack_if_marked(s.schedules.logs(), "REC_ID = 'del_info'.AND.LST_STATUS = 1",
                     schedule_log::lst_status) >= 0 &&
      pack_if_marked(s.schedules.schedule(), "REC_ID = 'del_info'.AND.DELETE_IND = 1",
                     schedule::delete_ind) >= 0;
  s.schedules.close();
  return packed ? code::done : code::failed;
}

}  // namespace catalog

int PackAndCompress() {
  std::lock_guard lock(state().mutex);
  return routed() ? send_change(catalog_change::pack) : pack_catalogue(state());
}

}  // namespace qr
