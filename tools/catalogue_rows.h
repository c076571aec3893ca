#pragma once
// The catalogue's rows of the jobs a run made, as the desktop program lists them, each with
// what it is: a backup's or an import's row stands for the set and counts what it holds; a
// restore's row records the job only (its figures stay 0); a verify makes no row.

#include <string>
#include <vector>

namespace qr::tools {

struct run_job_key {
  std::string key;  // the job key the catalogue's row carries
  std::string job;  // the run's name of the job: "backup", "import", "restore", ...
};

// Prints the JobsTable rows of the given jobs from the catalogue in `data_folder` (a path in
// drive terms); false when the catalogue cannot be opened.
bool print_catalogue_rows(const std::string& data_folder, const std::vector<run_job_key>& jobs);

}  // namespace qr::tools
