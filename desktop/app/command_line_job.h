#pragma once
// What a command line asks of the desktop program: a saved job to run without a window
// ("quorkeeper JOB.qkp", also what opening a job file in the file manager does), with an
// optional mode word before it, or nothing (the program starts normally).
//
// Parameters are read in order. A mode word ("backup", "backupverify", "restore",
// "backup_dest", "backup_defa", matched exactly) sets the mode; "log" switches the start-up
// trace on; any other text is the job's path (a path without a word before it runs a plain
// backup). Only the last such text is kept.
//
// The destination words back up one path (a file or folder) instead of running a job file:
// "backup_dest PATH DESTINATION" to the given destination, "backup_dest PATH" to the
// default destination once the user agreed (message 497), "backup_defa PATH" to the default
// destination at once. After such a word the first text is the path, the second the
// destination.
//
// A backup set file (".qk7") named without a word before it, as the file manager passes it
// when such a file is opened, is imported into the catalogue.

#include <string>
#include <string_view>
#include <vector>

namespace qr::desktop {

enum class job_mode { none = -1, backup = 0, backup_verify = 1, restore = 2, backup_dest = 3,
                      backup_defa = 4, import_set = 5 };

struct command_line_job {
  job_mode mode = job_mode::none;
  std::string job_path;
  std::string destination_path;  // the destination words only
  std::string operation;  // the last mode word met, or "backup"
  bool trace = false;     // "log" was given
};

command_line_job parse_command_line(const std::vector<std::string>& args);

// What validation found: run the job, nothing to run (start normally), a message (by its
// string id) after which the program ends without a job, or a question (497: back up to the
// default destination?) whose Yes runs the job.
struct job_verdict {
  enum kind { run, no_job, refused, ask } what = no_job;
  int message = 0;  // refused: 496, 498, 499, 500; ask: 497
};

job_verdict validate_job(const command_line_job& job);

// The engine's activity for a command-line run: "command_" + the operation word.
std::string command_activity(const command_line_job& job);

// The activity a saved job file names on its first `<bkpscript name="` line (its
// `operation="..."` attribute): only the activities a saved job may hold are taken. Empty
// when the file has no such line; `known` is false when the line names something else.
std::string job_file_activity(std::string_view file_text, bool& known);

}  // namespace qr::desktop
