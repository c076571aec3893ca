/*
 * Reads a set's id from its header and looks up its rows and file totals in the catalogue. Both
 * catalogue lookups open the tables of the given data folder and, once that succeeds, close them
 * before returning, so neither relies on tables left open by the other. The id or an import's key
 * then selects the job whose files are counted.
 */
#include "tools/set_contents.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "catalog/qrcatalog.h"
#include "engine/engine_codes.h"
#include "engine/job_history.h"
#include "engine/qrkernel.h"

namespace qr::tools {

std::string set_id(const std::string& set_path) {
  // The call takes a writable pointer, so it gets a copy.
  std::string path = set_path;
  char id[16] = {};
  int32_t number = 0;
  return QrGetBackupSetID(path.data(), id, &number) == engine::engine_ok ? std::string(id)
                                                                          : std::string();
}

std::string imported_set_key(const std::string& data_folder, const std::string& set_url,
                             const std::string& not_before) {
  if (OpenTablesUI(data_folder.c_str()) != 0) return std::string();
  std::string key, newest;
  auto row = std::make_unique<Backup>();
  if (QueryBackupTableByUI("BKPSET_PTH", set_url.c_str(), "") == 0) {
    while (GetQueryResultsBackupUI(*row) == 1) {
      const std::string date(row->BKP_DATE, strnlen(row->BKP_DATE, sizeof row->BKP_DATE));
      // Dates compare as text, which follows time order because they are fixed-width digits; on
      // equal dates the later row read wins.
      if (row->ACTIVITY == engine::row_restore || row->STATUS_IND != engine::row_completed ||
          date < not_before || date < newest)
        continue;
      newest = date;
      key.assign(row->REC_ID, strnlen(row->REC_ID, sizeof row->REC_ID));
    }
  }
  CloseTablesUI();
  return key;
}

set_record recorded_totals(const std::string& data_folder, const std::string& key,
                           const std::string& folder, set_totals& out) {
  if (key.empty() || OpenTablesUI(data_folder.c_str()) != 0) return set_record::unknown;
  uint64_t job_bytes = 0, job_files = 0;
  // Only a job the catalogue lists has a file index worth reading: a folder of that name
  // without its row is none of the set's.
  set_record found = GetTotalFileSizeAndCount(key.c_str(), job_bytes, job_files) == 1 &&
                             OpenVersionTables((data_folder + "\\").c_str(), key.c_str()) == 0
                         ? set_record::folder_absent
                         : set_record::unknown;
  // This overload fills files before bytes, the reverse of the one above, whose totals are
  // discarded.
  if (found == set_record::folder_absent &&
      GetTotalFileSizeAndCount(folder.c_str(), key.c_str(), out.files, out.bytes) == 1)
    found = set_record::found;
  CloseVersionTables();
  CloseTablesUI();
  return found;
}

}  // namespace qr::tools
