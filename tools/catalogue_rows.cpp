#include "tools/catalogue_rows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "catalog/qrcatalog.h"

namespace qr::tools {

bool print_catalogue_rows(const std::string& data_folder, const std::vector<std::string>& keys) {
  if (OpenTablesUI(data_folder.c_str()) != 0) return false;
  std::printf("Catalogue rows:\n  %-8s  %-10s %-14s %-6s %10s %14s  %s\n", "key", "type", "date",
              "status", "files", "bytes", "set");
  auto row = std::make_unique<Backup>();
  if (QueryBackupTableUI("", "") == 0) {
    while (GetQueryResultsBackupUI(*row) == 1) {
      const std::string key(row->REC_ID, strnlen(row->REC_ID, sizeof row->REC_ID));
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) continue;
      std::printf("  %-8s  %-10.14s %-14.15s %-6d %10lld %14lld  %.243s\n", key.c_str(),
                  row->BKP_TYPE, row->BKP_DATE, row->STATUS_IND, static_cast<long long>(row->FILES),
                  static_cast<long long>(row->BYTES), row->BKPSET_PTH);
    }
  }
  CloseTablesUI();
  return true;
}

}  // namespace qr::tools
