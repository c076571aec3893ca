/*
 * Formats printf-style messages and sends each as one line to a process-wide sink, either a
 * callback or a C stream. set_tape_log picks the sink and level that later tape_log calls read
 * through state(). A line above the set level, or without a sink, is dropped before formatting.
 */
#include "devices/tape/tape_log.h"

#include <cstdarg>
#include <cstdio>

namespace qr {
namespace {

struct log_state {
  int level = 0;
  FILE* file = nullptr;
  tape_log_callback callback = nullptr;
};

log_state& state() {
  static log_state s;
  return s;
}

}  // namespace

void set_tape_log(int level, const std::string& target, tape_log_callback callback) {
  log_state& s = state();
  if (s.file && s.file != stdout && s.file != stderr) std::fclose(s.file);
  s.file = nullptr;
  s.callback = nullptr;
  s.level = level;
  if (level <= 0) return;
  if (callback) {
    s.callback = callback;
  } else if (target == "stdout") {
    s.file = stdout;
  } else if (target == "stderr") {
    s.file = stderr;
  } else if (!target.empty()) {
    // A failed open leaves the file null, so tape_log drops every line.
    s.file = std::fopen(target.c_str(), "a");
  }
}

int tape_log_level() { return state().level; }

void tape_log(int level, const char* format, ...) {
  log_state& s = state();
  if (level > s.level || (!s.callback && !s.file)) return;
  char text[2048 + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text - 1, format, args);
  va_end(args);
  if (s.callback) {
    std::string line = text;
    line += '\n';
    s.callback(line.c_str());
  } else {
    std::fprintf(s.file, "%s\n", text);
    std::fflush(s.file);
  }
}

}  // namespace qr
