/*
 * Reads the job table's backup sets and turns each kept row into the texts the source list shows.
 * The query filters and sorts, the loop checks each row again, and source_row_of formats it.
 */
#include "desktop/wizard/restore/restore_sources.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "catalog/qrcatalog.h"

namespace qr::desktop {

const char* source_media_text(int media_type) {
  switch (media_type) {
    case 2:
    case 3:
      return "Tape";
    case 0:
    case 1:
    case 5:
      return "Disk";
    default:
      return "CD/DVD";
  }
}

std::string source_date_text(uint32_t number) {
  const std::time_t when = std::time_t(number);
  std::tm local{};
  localtime_r(&when, &local);
  char text[64];
  // The format yields exactly 24 characters for a four-digit year: 3 + 1 + 3 + 1 + 2 + 1 + 8 + 1 +
  // 4.
  if (std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local) == 0) return {};
  return std::string(text).substr(0, 24);
}

std::vector<restore_source_row> read_restore_sources() {
  std::vector<restore_source_row> rows;
  if (QueryBackupTableUI(".NOT.DELETED().AND.SEQ_NO < 2.AND.ALLTRIM(BKPSET_PTH) > ' '.AND."
                         "(ACTIVITY = 0.OR.ACTIVITY = 2)",
                         "DESCEND(BKP_DATE)") != 0)
    return rows;
  Backup row{};
  while (GetQueryResultsBackupUI(row) == 1) {
    if (row.SEQ_NO > 1 || row.BKPSET_PTH[0] == 0) continue;
    rows.push_back(source_row_of(row));
  }
  return rows;
}

restore_source_row source_row_of(const Backup& row) {
  restore_source_row shown;
  // The key is also the start time in seconds: "5f5e1000" becomes 1600000000, which
  // source_date_text formats as local time.
  shown.number = uint32_t(std::strtoul(row.REC_ID, nullptr, 16));
  // strnlen bounds the copy, so a SCRIPT that fills its array without a terminator is read no
  // further.
  shown.name.assign(row.SCRIPT, strnlen(row.SCRIPT, sizeof row.SCRIPT));
  if (shown.name.find_first_not_of(' ') == std::string::npos) shown.name = unknown_set_text;
  shown.media_text = source_media_text(row.MED_TYPE);
  shown.date_text = source_date_text(shown.number);
  return shown;
}

}  // namespace qr::desktop
