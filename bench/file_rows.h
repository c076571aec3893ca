#pragma once
// Rows shaped like the per-job file table (BKPFILES.DBF): an identifier in order, a path long
// enough to go to the memo file, a name and a hash in no order, and flags that repeat. The
// same seed gives the same rows, so the table engine and its anchor get the same data.

#include <cstdint>
#include <random>
#include <string>

namespace qr::bench {

struct file_row {
  uint32_t id = 0;
  std::string path;
  std::string name;
  int64_t hash = 0;
  int max_file_id = 0;
  int file_type = 0;
  int file_ind = 0;
};

class file_rows {
 public:
  explicit file_rows(uint32_t rows) : rows_(rows) {}
  // Fills `row` with row number `id` (1, 2, ... in turn).
  void make(uint32_t id, file_row& row) {
    row.id = id;
    row.name = "file" + std::to_string(random_() % 1000000) + ".dat";
    row.path = "C:\\data\\folder" + std::to_string(id / 100) + "\\" + row.name;
    row.hash = random_() & 0x0FFFFFFF;
    row.max_file_id = id == rows_ ? 1 : 0;
    row.file_type = random_() % 8 == 0 ? 4 : 0;
    row.file_ind = random_() % 10 == 0 ? 0 : 1;
  }

 private:
  uint32_t rows_;
  std::mt19937 random_{42};
};

}  // namespace qr::bench
