/*
 * Passes the schedule calls on to the control connection and reads or blanks a job's log path in
 * the catalogue.
 */
#include "desktop/schedule/schedule_service.h"

#include "catalog/qrcatalog.h"

namespace qr::desktop::schedule {
namespace {

std::string trimmed(const char* text) {
  std::string s(text);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

control::hresult client_schedule_service::SchUpdate(_QR_SCH_REC& request) {
  return connection_.SchUpdate(request);
}
control::hresult client_schedule_service::SchDisplayQueue(_QR_SCH_QUEUE& row) {
  return connection_.SchDisplayQueue(row);
}
control::hresult client_schedule_service::SchGetSettings(_QR_SCH_SETTINGS& settings) {
  return connection_.SchGetSettings(settings);
}

bool catalog_job_table::blank_log_path(const std::string& key) {
  // The key is quoted as a literal by the query, never pasted into a filter.
  if (QueryBackupTableByUI("REC_ID", key.c_str(), "") != 0) return false;
  // This call is given no key, so the query above must come first and succeed. The path is
  // overwritten with one space, which log_path trims away, so a blanked path reads back as "".
  return ModifyBackupUI("LOG_PTH", " ") == 0;
}

std::string catalog_job_table::log_path(const std::string& key) {
  Backup record{};
  key.copy(record.REC_ID, sizeof record.REC_ID - 1);
  record.FIND_BY = 0;
  if (GetBackupSetUI(record) != 1) return {};
  return trimmed(record.LOG_PTH);
}

}  // namespace qr::desktop::schedule
