#pragma once
// What a window test asks of the catalogue the desktop opened in the test's own process
// (OpenTablesUI): the sets a job just wrote.

#include <algorithm>
#include <string>

#include "catalog/qrcatalog.h"

namespace qr::gui_test {

// The key of the newest set whose path is `url` (keys grow with time); empty when none.
inline std::string newest_key_at(const std::string& url) {
  std::string newest;
  if (QueryBackupTableByUI("BKPSET_PTH", url.c_str(), "") != 0) return newest;
  Backup row{};
  while (GetQueryResultsBackupUI(row) == 1) newest = std::max(newest, std::string(row.REC_ID));
  return newest;
}

}  // namespace qr::gui_test
