#pragma once
// A click on an item's check box through toggle_check, and the totals request the controls
// make of it, for the tests of the backup and the restore counts.

#include "desktop/backup/check_toggle.h"
#include "desktop/backup/selection_totals.h"

namespace qr::desktop::testing {

inline totals_request totals_click(const toggle_request& t) {
  const toggle_result r = toggle_check(t, [](uint32_t) { return 0; });
  totals_request q;
  q.full = false;
  q.path = t.path;
  q.added = r.outcome == toggle_outcome::checked;
  q.incremental = t.shown == 1 || t.shown == 2;
  return q;
}

}  // namespace qr::desktop::testing
