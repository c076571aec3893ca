#pragma once
// The service's debug log: off unless the switch "Log" is given, then every line goes to
// "C:\qrhost.dbg" (through the drive map), the file truncated when the first line of the run is
// written and flushed after each line. A file that cannot be opened loses its lines; the open
// is tried again at the next one.

#include <ctime>
#include <string>

namespace qr::host {

inline constexpr char debug_log_path[] = "C:\\qrhost.dbg";

// One line as the log writes it (foundation/trace_line.h).
std::string debug_line_text(const std::tm& local, const std::string& message);

// Turns the log on for the rest of the process.
void enable_debug_log();
// Writes a line when the log is on. Any thread may call.
void debug_log(const std::string& message);

}  // namespace qr::host
