#pragma once
// The start-up trace: what the program did while it started, one line each
// (foundation/trace_line.h), in "quorkeeper.dbg" of the user's state folder. The file is the
// user's own (0600), opened without following a link, and emptied by the first line of a
// run, so it holds the start-up of the last run only. Tracing is on when the program starts;
// the message "****close****" closes the file and ends tracing for the rest of the run.
//
// Used from the user-interface thread only.

#include <cstdio>
#include <string>
#include <string_view>

namespace qr::desktop {

inline constexpr char trace_file_name[] = "quorkeeper.dbg";
inline constexpr char trace_close_command[] = "****close****";

class startup_trace {
 public:
  // Traces into `path` (a host path); an empty path is the user's state folder's file.
  explicit startup_trace(std::string path = {});
  ~startup_trace();
  startup_trace(const startup_trace&) = delete;
  startup_trace& operator=(const startup_trace&) = delete;

  // 1 when the line was written, else 0 (tracing ended, or no file could be opened).
  int write(std::string_view message);

 private:
  bool open();

  std::string path_;
  bool on_ = true;
  FILE* file_ = nullptr;
};

// The program's trace.
int DebugTrace(std::string_view message);

}  // namespace qr::desktop
