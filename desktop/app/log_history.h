#pragma once
// The job history file "logs.db" in the logs folder: the engine appends one 1960-byte job
// record (the catalogue's Backup layout) at the end of every job; the logs view lists the
// live ones, newest first. Deleting a log is the service's (JobLogDelete): it removes the log,
// marks its record deleted (LOG_DEL_IND) and blanks the catalogue's LOG_PTH, for the log's
// own user or an administrator.
//
// What a record says is not trusted: a log is only reached by a name of hexadecimal digits
// and ".txt" directly in the logs folder.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace qr::desktop {

inline constexpr char log_history_name[] = "logs.db";

struct log_entry {
  int32_t activity = 0;      // 0 backup, 1 restore, 2 import
  std::string name;          // the job's name, or the set a restore or import read
  std::string log_path;      // LOG_PTH as the engine wrote it
  std::string log_name;      // its file name ("6571a2c0.txt"); may be unacceptable
  std::time_t time = 0;      // from the log's name; 0 when it is no time
};

// The live records, newest (last written) first. A short last record and deleted records
// are skipped. `opened` is false when the file cannot be read; `problem`, when given, then
// says why when something other than a regular file has its name (a pipe, a folder).
std::vector<log_entry> read_log_history(const std::string& host_path, bool& opened,
                                        std::string* problem = nullptr);

// The sort of the logs view: the sorted column (-1: none, rows newest first) and its way.
// Columns: 0 operation, 1 job or set name, 2 date and time, 3 log file name.
struct log_sort {
  int column = -1;
  bool ascending = true;
};

// A click on a column's header: a left click on the sorted column turns its way round, on
// another column sorts it ascending; a right click sorts the column the stored way.
log_sort header_clicked(log_sort sort, int column, bool left_button);

// Orders the entries by the sort's column: column 2 by time, the others by their text
// (letter case aside). Rows that tie keep their order.
void sort_log_entries(std::vector<log_entry>& entries, const log_sort& sort);

// "Backup", "Restore", "Import"; empty for another code.
std::string operation_text(int32_t activity);

// Whether `name` is hexadecimal digits followed by ".txt" (nothing else, no folder).
bool acceptable_log_name(std::string_view name);

// The file name of a log path (after its last '\' or '/').
std::string log_file_name(std::string_view log_path);

}  // namespace qr::desktop
