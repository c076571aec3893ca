#pragma once
// The names of job logs: the job's start second in hexadecimal and ".txt", directly in the
// logs folder. A name anyone hands on (a job history record, a request to delete a log) is a
// log's only when it is exactly that: no folder, no other extension.

#include <string>
#include <string_view>

namespace qr {

// Whether `name` is hexadecimal digits (at most 16) followed by ".txt", letter case aside.
bool is_job_log_name(std::string_view name);

// The file name of a log path (after its last '\' or '/').
std::string log_file_name(std::string_view log_path);

}  // namespace qr
