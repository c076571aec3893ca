/*
 * Reads a restore selection in two stages, first the totals and then the paths one by one, sorted
 * into included and excluded by the flag returned with each.
 */
#include "desktop/restore/restore_path_record.h"

#include "selection/qrselection.h"

namespace qr::desktop {

restore_selection read_restore_selection(const std::string& set_key) {
  restore_selection s;
  if (selection::GetRestoreTotals(set_key.c_str(), s.files, s.bytes) != 1) return {};
  CRestorePathRecord r;
  int exclude = 0;
  while (selection::GetPathsForRestore(r.path, exclude, r.sequence, r.offset) == 1)
    (exclude != 0 ? s.excluded : s.included).push_back(r);
  return s;
}

}  // namespace qr::desktop
