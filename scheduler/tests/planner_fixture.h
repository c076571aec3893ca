#pragma once
// Helpers of the scheduler's tests: a fixed clock, a chosen time zone, and a fixture whose
// drive C: is a fresh folder holding the program database folder with the schedule tables
// open.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog_table.h"
#include "catalog/tests/catalog_fixture.h"
#include "scheduler/schedule_time.h"

namespace qr::planner::testing {

// The scheduler's clock reads this value while a test runs.
void set_fixed_clock(int64_t instant);
void restore_clock();

// TZ for the life of the object; the previous zone comes back afterwards.
class zone_scope {
 public:
  explicit zone_scope(const char* zone);
  ~zone_scope();
  zone_scope(const zone_scope&) = delete;
  zone_scope& operator=(const zone_scope&) = delete;

 private:
  std::optional<std::string> saved_;
};

// A local wall-clock time of the current zone.
schedule_stamp at(int year, int month, int day, int hour, int minute);
// Its instant, which must exist.
int64_t instant(const schedule_stamp& s);

class PlannerTest : public catalog::testing::CatalogTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path schedule_file() const { return db_host() / "SCHEDULE.DBF"; }
  std::filesystem::path log_file() const { return db_host() / "SCHLOGS.DBF"; }

  zone_scope zone_{"Europe/Berlin"};
};

}  // namespace qr::planner::testing

namespace qr::planner::testing {

// Rows of the schedule tables through the scheduler's own handles: columns by name, values
// as text (numbers in decimal, texts without trailing blanks).
using row_values = std::map<std::string, std::string>;

// Appends a row with the columns given (the others blank).
void put_row(catalog::catalog_table& t, const row_values& values);
// The live rows whose REC_ID is `key`, in file order.
std::vector<row_values> rows_of(catalog::catalog_table& t, const std::string& key);
// The one live schedule row of `key` (empty when there is not exactly one).
row_values schedule_row(const std::string& key);
// Every live row of a table in file order.
std::vector<row_values> all_rows(catalog::catalog_table& t);

}  // namespace qr::planner::testing
