#pragma once
// The job's record: one 1960-byte row (the catalogue's Backup record) that goes into the
// catalogue's job table and, while the job log is kept, onto the end of the job history file
// "logs.db" beside the job logs, which the desktop's log view lists. The file has no header;
// record n starts at byte n * 1960.

#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/catalog_records.h"
#include "engine/current_job.h"
#include "foundation/unistr.h"

namespace qr::engine {

inline constexpr char job_history_name[] = "logs.db";

// STATUS_IND of a job row.
inline constexpr int32_t row_stopped = 0;
inline constexpr int32_t row_completed = 1;
inline constexpr int32_t row_with_errors = 2;

// ACTIVITY of a job row.
inline constexpr int32_t row_backup = 0;
inline constexpr int32_t row_restore = 1;
inline constexpr int32_t row_import = 2;

// MED_TYPE of a job row.
inline constexpr int32_t media_disk = 1;
inline constexpr int32_t media_tape = 2;
inline constexpr int32_t media_disc = 4;

// The history file beside the job log (Windows path): the log's name replaced by "logs.db".
unistr job_history_path(const unistr& log_path);

// Appends the record to the history file beside the log. False when the file cannot be
// opened or written; the second form says in `refusal` which file was refused and why (a
// link, a named pipe, a folder in its place), and leaves it empty for other failures.
bool append_job_history(const Backup& record, const unistr& log_path);
bool append_job_history(const Backup& record, const unistr& log_path, std::string& refusal);

// Marks the first live record of the history file open at `fd` (for reading and writing)
// whose log has the file name `log_name` (letter case aside) deleted (LOG_DEL_IND), in place:
// the logs view lists it no more. False when none matched or it could not be written.
bool mark_history_deleted(int fd, std::string_view log_name);

// The status of the running job's row: stopped, with errors (wins over stopped) or completed.
int32_t job_row_status(const current_job& job);

// Fills what every row of the job carries: record id, script name and path (the set name
// when the request names no script), date, type "D", index type "XML", sequence 1.
void fill_row_heading(Backup& row, const std::string& record_id, const current_job& job);

// With the job log kept: its path goes into the row and the row into the history file. The
// log itself, when not kept, is removed by the job thread once it has ended.
void keep_in_history(Backup& row, const current_job& job);

// Appends the job's row to the catalogue's job table; a failure is logged as the job's error.
bool add_job_row(Backup& row);
// The job table in the catalogue folder `data_folder`, and what a failed catalogue call with
// `code` tells the job's log: the code, and the system's reason when the table cannot be
// opened for writing.
unistr job_table_path(const unistr& data_folder);
std::string catalogue_failure(int code, const unistr& data_folder);
// Adds the row and, unless the job stopped without keeping partial sets, the media links of
// its spans to the catalogue.
void add_catalogue_row(Backup& row, const current_job& job, const std::string& record_id);

// The row of one imported set: history file (when the log is kept) and catalogue.
void record_backup_job(current_job& job, int64_t files, int64_t bytes);

}  // namespace qr::engine
