#include "tools/set_contents.h"

#include <cstdio>

#include "catalog/qrcatalog.h"
#include "engine/engine_codes.h"
#include "engine/qrkernel.h"

namespace qr::tools {

std::string set_id(const std::string& set_path) {
  std::string path = set_path;
  char id[16] = {};
  int32_t number = 0;
  return QrGetBackupSetID(path.data(), id, &number) == engine::engine_ok ? std::string(id)
                                                                          : std::string();
}

bool recorded_totals(const std::string& data_folder, const std::string& key,
                     const std::string& folder, set_totals& out) {
  if (key.empty() || OpenTablesUI(data_folder.c_str()) != 0) return false;
  uint64_t job_bytes = 0, job_files = 0;
  // Only a job the catalogue lists has a file index worth reading: a folder of that name
  // without its row is none of the set's.
  bool known = GetTotalFileSizeAndCount(key.c_str(), job_bytes, job_files) == 1 &&
               OpenVersionTables((data_folder + "\\").c_str(), key.c_str()) == 0;
  if (known) known = GetTotalFileSizeAndCount(folder.c_str(), key.c_str(), out.files, out.bytes) == 1;
  CloseVersionTables();
  CloseTablesUI();
  return known;
}

}  // namespace qr::tools
