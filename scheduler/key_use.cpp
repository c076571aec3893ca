/*
 * Decides whether a job key is in use and makes keys that are not. The test looks in the program
 * folder first, then in the schedule and log tables, and last in the job table; MakeJobId calls it
 * for each candidate until one is free.
 */
#include "scheduler/key_use.h"

#include <sys/stat.h>

#include <vector>

#include "catalog/table_definitions.h"
#include "platform/fs/special_folders.h"
#include "platform/xbase/expression.h"
#include "scheduler/job_id.h"
#include "scheduler/qrplanner.h"
#include "scheduler/planner_clock.h"
#include "scheduler/planner_codes.h"
#include "scheduler/schedule_store.h"

namespace qr::planner {
namespace {

bool holds_key(catalog::catalog_table& t, std::string_view key) {
  if (!t.is_open()) return false;
  std::vector<uint32_t> rows;
  // The filter does not test DELETED(), so deleted rows count. The search may leave another row
  // current, so a caller must go back to its own.
  return select_rows(t, "REC_ID = " + xbase::quote_literal(key), {}, {}, rows) == code::done;
}

}  // namespace

bool key_in_program_folder(std::string_view key) {
  const std::string home = fs::program_folder_host();
  const std::string name(key);
  struct stat st {};
  // lstat does not follow links, so even a dangling link counts as taken.
  for (const std::string& place : {home + "/Data/" + name, home + "/runs/" + name + ".xml",
                                   home + "/Buffered/" + name})
    if (::lstat(place.c_str(), &st) == 0) return true;
  return false;
}

bool job_key_taken(std::string_view key) {
  // A job handed over in this second holds its key by its run copy before any row has it.
  if (key_in_program_folder(key)) return true;
  schedule_store& store = schedule_store::instance();
  if (holds_key(store.schedule(), key) || holds_key(store.logs(), key)) return true;
  const std::filesystem::path jobs = store.folder().file(catalog::jobs_table().file);
  // With no job table in the folder, no job row can hold the key.
  if (!store.folder().mapped() || !std::filesystem::exists(jobs)) return false;
  catalog::catalog_table t;
  if (t.open(jobs, catalog::jobs_table(), code::open_failed, code::create_failed, false) !=
      code::success)
    return false;
  return holds_key(t, key);
}

std::string fresh_job_key() { return MakeJobId(now(), job_key_taken).key; }

std::string NewJobKey(std::string_view wanted,
                      const std::function<bool(std::string_view key)>& also_taken) {
  const store_hold hold;
  const auto taken = [&](std::string_view key) {
    // MakeJobId runs this while holding its own non-recursive lock, so `also_taken` must not make
    // a key itself.
    return job_key_taken(key) || (also_taken && also_taken(key));
  };
  // A wanted key is kept only when well formed and free; otherwise a new one replaces it.
  if (is_job_key(wanted, job_key_form::made) && !taken(wanted)) return std::string(wanted);
  return MakeJobId(now(), taken).key;
}

}  // namespace qr::planner
