#pragma once
// The files of a saved job: the job file and, beside it, its option file, its device
// settings and its selection list. Opening a job reads them one after the other; this says
// beforehand, without opening any, whether one of them would be refused, so that a job is
// refused whole, with a message, before the view has changed anything.

#include <optional>
#include <string>
#include <string_view>

#include "desktop/app/private_file.h"

namespace qr::desktop {

struct saved_job_file_problem {
  std::string path;    // the file that cannot be read
  read_result result;  // why
};

// The first file of the job at `job_path` that cannot be read: the job file when it is not
// a regular file of at most private_file_limit bytes, a side file when one is there but is
// not such a file. A missing side file is no problem: the job then opens without it.
std::optional<saved_job_file_problem> check_saved_job_files(std::string_view job_path);

// The message for the user: the job was not opened, and why.
std::string saved_job_problem_text(std::string_view job_path, const saved_job_file_problem& p);

}  // namespace qr::desktop
