/*
 * Steps a listing one accepted row per call, keeping its place in an open query between calls.
 */
#include "scheduler/listing_cursors.h"

#include "platform/xbase/codes.h"
#include "scheduler/planner_codes.h"

namespace qr::planner {

// `filter` and `sort` matter only on the call that opens the query; `accept` is applied on every
// call.
int cursor::next(catalog::catalog_table& t, std::string_view filter, std::string_view sort,
                 const row_test& accept) {
  int rc;
  if (!open_) {
    const int made = query_.make(t, filter, sort);
    if (made != code::success) return made;
    open_ = true;
    rc = query_.top();
  } else {
    rc = query_.skip();
  }
  while (rc == xbase::code::success && accept && !accept(t)) rc = query_.skip();
  if (rc == xbase::code::success) return code::done;
  // End and error both close the cursor, so the next call queries afresh.
  close();
  return rc == xbase::code::eof ? code::end : code::query_not_made;
}

void cursor::close() {
  query_.free();
  open_ = false;
}

void listing_cursors::close_all() {
  for (cursor* c : {&queue, &missed, &queued, &next_queued, &log_names, &log_runs, &log_ids})
    c->close();
  last_log_name = " ";
  last_log_type = 0;
}

}  // namespace qr::planner
