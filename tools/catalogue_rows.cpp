/*
 * Prints a line for each catalogue row whose key belongs to one of the given jobs, in the order
 * the query returns them. The tables are opened first and closed after the last row; when opening
 * fails, false is returned before anything is printed.
 */
#include "tools/catalogue_rows.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "catalog/qrcatalog.h"
#include "engine/job_history.h"

namespace qr::tools {
namespace {

const char* status_text(int32_t status) {
  switch (status) {
    case engine::row_completed: return "completed";
    case engine::row_with_errors: return "with errors";
    case engine::row_stopped: return "stopped";
    default: return "unknown";
  }
}

// Null means the row belongs to none of the run's jobs, and the caller passes over it.
const run_job_key* job_of(const std::vector<run_job_key>& jobs, const std::string& key) {
  for (const run_job_key& j : jobs)
    if (j.key == key) return &j;
  return nullptr;
}

}  // namespace

bool print_catalogue_rows(const std::string& data_folder, const std::vector<run_job_key>& jobs) {
  if (OpenTablesUI(data_folder.c_str()) != 0) return false;
  std::printf("Catalogue rows (a set's row counts the files and bytes the set holds; a restore's"
              " row records the job, with no totals):\n  %-8s  %-8s %-12s %-12s %-15s %10s %14s  %s\n",
              "key", "job", "row", "status", "date", "files", "bytes", "set");
  auto row = std::make_unique<Backup>();
  if (QueryBackupTableUI("", "") == 0) {
    while (GetQueryResultsBackupUI(*row) == 1) {
      // strnlen stops at the array's size, so a key that fills it without a terminating zero is
      // read correctly.
      const run_job_key* job = job_of(jobs, std::string(row->REC_ID, strnlen(row->REC_ID, sizeof row->REC_ID)));
      if (!job) continue;
      const bool set_row = row->ACTIVITY != engine::row_restore;
      const std::string files = set_row ? std::to_string(row->FILES) : "-";
      const std::string bytes = set_row ? std::to_string(row->BYTES) : "-";
      // The precisions cut the date at 15 bytes and the path at 243.
      std::printf("  %-8s  %-8s %-12s %-12s %-15.15s %10s %14s  %.243s\n", job->key.c_str(),
                  job->job.c_str(), set_row ? "set" : "restore job", status_text(row->STATUS_IND),
                  row->BKP_DATE, files.c_str(), bytes.c_str(), row->BKPSET_PTH);
    }
  }
  CloseTablesUI();
  return true;
}

}  // namespace qr::tools
