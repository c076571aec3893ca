#include "engine/custom_command.h"

#include <string>
#include <string_view>

#include "engine/job_state.h"
#include "foundation/job_log.h"
#include "platform/security/run_program.h"
#include "platform/security/thread_identity.h"

namespace qr::engine {
namespace {

// What a command may put into the job's log; the rest is read and left out, so that a
// command cannot fill the service's disk through the log.
constexpr size_t output_kept = size_t(1) << 20;

// `text` with its control characters other than tabs shown as '?' (a line's own end kept where
// `keeps_line_end`): what a command prints, or a script gives as the command, can never pass
// for the job's own lines (an "ERROR:", a summary) nor move a terminal's cursor over them.
std::string shown_plainly(std::string_view text, bool keeps_line_end) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    const bool control = (u < 0x20 && c != '\t' && !(keeps_line_end && c == '\n')) || u == 0x7f;
    shown += control ? '?' : c;
  }
  return shown;
}

// The command's output as lines of the job's log, each marked as the command's ("> ") and
// shown plainly.
class output_lines {
 public:
  void take(std::string_view piece) {
    for (char c : piece) {
      if (kept_ >= output_kept) {
        cut_ = true;
        return;
      }
      ++kept_;
      line_ += c;
      if (c == '\n') flush();
    }
  }
  void finish() {
    if (!line_.empty()) line_ += '\n';
    flush();
    if (cut_) log_line(unistr("Custom command output beyond 1 MiB was left out.\n"));
  }

 private:
  void flush() {
    if (line_.empty()) return;
    log_line(unistr(("> " + shown_plainly(line_, true)).c_str()));
    line_.clear();
  }
  std::string line_;
  size_t kept_ = 0;
  bool cut_ = false;
};

}  // namespace

void run_custom_command(const unistr& command) {
  std::string text = command.str();
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  if (text.empty()) return;
  // The command is the user's own: it runs with the whole identity the job thread acts for,
  // never the service's rights, and what it prints is the job's, never the service's journal.
  const std::optional<sec::identity> user = sec::acting_identity();
  output_lines lines;
  // A stop of the job ends the command and all it started: one that never ends by itself
  // would otherwise keep the job, and every job after it, from ending.
  const int status = sec::run_program({"/bin/sh", "-c", text}, user ? &*user : nullptr,
                                      [&](std::string_view piece) { lines.take(piece); },
                                      [] { return stop_requested(); });
  lines.finish();
  // The command as the script gives it may hold line ends and escapes of its own.
  const std::string shown = shown_plainly(text, false);
  unistr line;
  int level = log_level_warning;
  if (status == -1) {
    unistr::format(line, "Custom command could not be run: %s\n", shown.c_str());
  } else {
    // As a shell gives it: 128 and the signal's number for a command a signal ended.
    level = status == 0 ? log_level_info : log_level_warning;
    unistr::format(line, "Custom command ended with exit status %d: %s\n", status, shown.c_str());
  }
  log_level_line(level, line);
}
}  // namespace qr::engine
