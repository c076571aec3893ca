#pragma once
// ScheduleCopyTables: the scheduler's SCHEDULE.DBF and SCHLOGS.DBF, which share the program
// database folder and which the catalogue opens on demand to pack and copy them with the
// rest of the catalogue (and to delete the log rows of removed jobs), closing them again
// when the operation ends.

#include <filesystem>

#include "catalog/catalog_table.h"

namespace qr::catalog {

class ScheduleCopyTables {
 public:
  // Opens (creating missing tables) both tables of `db`: code::success, or the first failure
  // (code::open_failed, code::create_failed).
  int open(const std::filesystem::path& db);
  // Opens the log table alone when it is there (a missing one is not made): code::success or
  // code::open_failed.
  int open_logs(const std::filesystem::path& db);
  void close();

  catalog_table& schedule() { return schedule_; }
  catalog_table& logs() { return logs_; }

 private:
  catalog_table schedule_, logs_;
};

}  // namespace qr::catalog
