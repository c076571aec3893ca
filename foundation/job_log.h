#pragma once
// The job log: one main log per job and four side files that each collect one level of
// messages (information, warnings, errors, trailer lines). When the log ends the side files
// are appended to the main log in that order, followed by the message counts, the elapsed
// time and the end time. A status file "~x/logs/status.xml" records the log file, the build,
// the start time and the operating system.
//
// The logs' folder is shared by every user of the system, and several jobs (of one process
// after another, or of several processes at once) log into it. So the side files are this
// log's alone: unnamed files, made in the main log's folder when its file system has them,
// which no other job and no other user can open, and which are read back through the
// descriptors they were written through. The main log and the status file are opened in that
// folder without following a link and never as a named pipe (log_folder.h); a file the log
// cannot keep is named in the log, or, when that is the main log, by log_trouble().
//
// Messages are written under a stack of prefixes naming the part of the engine that speaks
// ("Backup: "). The log starts when the first log_scope opens and ends when the last one
// closes. Every character of 128 and above is written as "\x" and four upper-case hexadecimal
// digits of its UTF-16 unit, so the files are plain ASCII apart from the prefixes (UTF-8).
// Files are written in text mode (CR LF line ends).
//
// The log state is process-wide. The job thread opens and closes the log while the threads it
// starts write to it, so every call below takes one lock: a line is built and written whole,
// and the counters stay exact, whichever threads write at once. Messages while no log is open
// are counted and dropped.

#include <cstdint>
#include <string>

#include "foundation/os_info.h"
#include "foundation/pathname.h"
#include "foundation/unistr.h"

namespace qr {

// Message levels: each goes to its side file after its level text and raises its counter.
// Any other level goes to the main log and is not counted.
inline constexpr int log_level_info = 1;     // "INFO: "
inline constexpr int log_level_warning = 5;  // "WARNING: "
inline constexpr int log_level_error = 6;    // "ERROR: "
inline constexpr int log_level_trailer = 7;  // no level text, not counted

inline constexpr int log_prefix_slots = 64;
// Texts are cut to this many UTF-16 units; formatted texts hold at most as many. A line names
// at most one path, so the longest path (pathname::max_path units) and a message around it
// fit whole: an error about a file is never cut before its name ends.
inline constexpr int log_message_room = 1024;
inline constexpr int log_text_limit = int(pathname::max_path) + log_message_room;
inline constexpr const char* log_build_text = "7.00.2303";
inline constexpr const char* log_status_path = "~x/logs/status.xml";

// Where the log goes and its first line. The paths may begin with a root macro and are
// expanded when a log starts; a change takes effect with the next log.
struct log_settings {
  unistr log_main_path{"~x/logs/logall.txt"};
  unistr log_header_text{" "};
};

log_settings get_log_settings();
void set_log_settings(const log_settings& settings);
// The two settings a job sets before its log starts.
void set_log_main_path(const unistr& path);
void set_log_header_text(const unistr& text);
// The next log writes its main log through `fd` (a file its caller made for the job alone, at
// the main path, open for writing) instead of opening the main path; the log takes the
// descriptor over and closes it when it ends. -1 takes back one not yet used (closing it).
void set_log_main_file(int fd);

// A prefix for the messages written while the scope lives. The first scope (stack empty)
// starts a log under the prefix "Log: "; the scope whose end empties the stack ends it under
// the same prefix. A prefix ending in ": " is kept, one ending in ":" gets a blank, any other
// non-empty one gets ": ". With 64 prefixes held a further scope pushes nothing and, unlike a
// blind pop, also takes nothing away when it ends.
class log_scope {
 public:
  explicit log_scope(const unistr& prefix);
  ~log_scope();
  log_scope(const log_scope&) = delete;
  log_scope& operator=(const log_scope&) = delete;

 private:
  bool pushed_ = false;
};

// Writes a text to the main log. Each non-empty line after a line feed in it begins with the
// innermost prefix; its first line does not.
void log_line(const unistr& text);
// Writes a text at a level: a level above 0 begins it with the innermost prefix.
void log_level_line(int level, const unistr& text);

// Formatting: each "%s" of the format takes the next argument (missing ones are empty); an
// argument that would take the text past log_text_limit units is written as "%s" instead.
// "%%" stays "%%".
void log_format5(const unistr& format, const unistr& a, const unistr& b, const unistr& c,
                 const unistr& d, const unistr& e);
void log_format1(const unistr& format, const unistr& a);
void log_format2(const unistr& format, const unistr& a, const unistr& b);
void log_format3(const unistr& format, const unistr& a, const unistr& b, const unistr& c);
void log_level_format5(int level, const unistr& format, const unistr& a, const unistr& b,
                       const unistr& c, const unistr& d, const unistr& e);
void log_level_format1(int level, const unistr& format, const unistr& a);
void log_level_format2(int level, const unistr& format, const unistr& a, const unistr& b);

// The counts of the current (or last ended) log.
int log_info_count();
int log_warning_count();
int log_error_count();
// Why the current (or last ended) log's main file could not be kept, naming it; "" when it
// was. Whatever else the log could not keep it says in the main log as an error.
std::string log_trouble();

// The current local date and time in the locale's short date form and its time form without
// seconds, one blank between (in the C locale "12/13/2026 9:05 AM").
unistr local_time_text();

// Where the log takes the clock, the time of day and the system description from. Tests
// replace them so that a log reads the same on every run; a null member restores its
// default (a monotonic millisecond clock, the system time, get_os_info()).
struct log_sources {
  int64_t (*clock_ms)() = nullptr;
  int64_t (*now)() = nullptr;  // seconds since 1970
  os_info (*system)() = nullptr;
};
void set_log_sources(const log_sources& sources);

}  // namespace qr
