#include "foundation/job_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "foundation/debug_channel.h"
#include "foundation/elapsed_time.h"
#include "foundation/job_log_status.h"
#include "foundation/local_time_text.h"
#include "foundation/log_folder.h"
#include "foundation/log_text.h"
#include "platform/security/thread_identity.h"
#include "foundation/path_names.h"
#include "platform/fs/crlf_stream.h"

namespace qr {
namespace {

constexpr const char* log_prefix_text = "Log: ";
constexpr const char* engine_prefix_text = "Engine:";
constexpr size_t format_limit = log_text_limit;  // substitution output, in units
constexpr size_t copy_piece_bytes = 512;
constexpr int dash_count = 48;

// The side files, in the order the log end appends them.
enum side_file { side_info, side_warning, side_error, side_trailer, side_count };
const char* const side_texts[side_count] = {"informational messages", "warnings", "errors",
                                            "trailer lines"};

int64_t default_clock_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
int64_t default_now() { return int64_t(std::time(nullptr)); }
os_info default_system() { return get_os_info(); }

void close_file(FILE*& file) {
  if (file) std::fclose(file);
  file = nullptr;
}

// A text-mode stream over `fd`, which it takes over; null (and `fd` closed) when none.
FILE* text_stream(int fd, int flags) {
  if (fd < 0) return nullptr;
  FILE* stream = fs::open_crlf_stream(fd, flags);
  if (!stream) ::close(fd);
  return stream;
}

// A side file of this log alone: an unnamed file in the logs' folder, or, where its file
// system makes none, one of the system's unnamed temporary files. Nobody can open it by a
// name, so no other job's lines and nothing another user put in the folder reach it.
FILE* open_side_file(int folder) {
  int fd = folder >= 0 ? ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
  if (fd < 0) {
    if (FILE* temporary = std::tmpfile()) {
      fd = ::fcntl(::fileno(temporary), F_DUPFD_CLOEXEC, 0);
      std::fclose(temporary);
    }
  }
  return text_stream(fd, O_RDWR);
}

// Copies a text file to the main log in pieces of at most 512 bytes. The side files were
// written with CR LF line ends and the main log adds its own CR to every LF, so a CR that
// stands right before an LF is left out. `before` is written first when the file holds
// anything.
void append_text_file(FILE* from, FILE* to, const char* before) {
  char piece[copy_piece_bytes];
  bool held_cr = false;  // a CR at the end of the last piece, not yet known to end a line
  bool first = true;
  for (size_t n; (n = std::fread(piece, 1, sizeof piece, from)) > 0;) {
    if (first && before) std::fputs(before, to);
    first = false;
    std::string out;
    for (size_t i = 0; i < n; ++i) {
      if (held_cr && piece[i] != '\n') out += '\r';
      held_cr = piece[i] == '\r';
      if (!held_cr) out += piece[i];
    }
    std::fwrite(out.data(), 1, out.size(), to);
  }
  if (held_cr) std::fputc('\r', to);
}

class job_log {
 public:
  void open_scope(const unistr& prefix, bool& pushed);
  void close_scope(bool pushed);
  void write(int level, const unistr& text);
  void write_engine_text(const char* text);

  log_settings settings() {
    std::lock_guard guard(lock_);
    return settings_;
  }
  void set_settings(const log_settings& settings) {
    std::lock_guard guard(lock_);
    settings_ = settings;
  }
  template <typename Change>
  void change_settings(Change change) {
    std::lock_guard guard(lock_);
    change(settings_);
  }
  void set_sources(const log_sources& sources) {
    std::lock_guard guard(lock_);
    sources_ = sources;
  }
  int64_t now() {
    std::lock_guard guard(lock_);
    return now_locked();
  }

  std::atomic<int> info_count{0};
  std::atomic<int> warning_count{0};
  std::atomic<int> error_count{0};

  void hand_main_file(int fd) {
    std::lock_guard guard(lock_);
    if (handed_main_ >= 0) ::close(handed_main_);
    handed_main_ = fd;
  }
  std::string trouble() {
    std::lock_guard guard(lock_);
    return trouble_;
  }

 private:
  void start();
  void end();
  int64_t clock_ms() const { return (sources_.clock_ms ? sources_.clock_ms : default_clock_ms)(); }
  int64_t now_locked() const { return (sources_.now ? sources_.now : default_now)(); }
  os_info system() const { return (sources_.system ? sources_.system : default_system)(); }
  void put(FILE* file, const char* level_text, const std::string& bytes);
  FILE* open_main(const unistr& main_path, int folder);
  void report(const std::string& what);

  // Recursive: a debug-channel callback reached from inside a log call may write to the log.
  std::recursive_mutex lock_;
  log_settings settings_;
  log_sources sources_;
  log_prefix_stack prefixes_{log_prefix_slots};
  bool line_start_ = false;
  FILE* main_ = nullptr;
  FILE* side_[side_count] = {};
  int handed_main_ = -1;
  std::string trouble_;
  int64_t start_clock_ = 0;
  int64_t end_clock_ = 0;
  dbg_hook_entry previous_sink_;
};

job_log& the_log() {
  static auto* log = new job_log;  // lives to the end of the process: threads may still write
  return *log;
}

void engine_sink(void*, const char* text) { the_log().write_engine_text(text); }

void job_log::open_scope(const unistr& prefix, bool& pushed) {
  std::lock_guard guard(lock_);
  if (prefixes_.empty()) {
    prefixes_.push(log_prefix_text);
    start();
    prefixes_.pop();
  }
  pushed = prefixes_.push(prefix);
}

void job_log::close_scope(bool pushed) {
  std::lock_guard guard(lock_);
  if (!pushed) return;
  prefixes_.pop();
  if (prefixes_.empty()) {
    prefixes_.push(log_prefix_text);
    end();
    prefixes_.pop();
  }
}

void job_log::put(FILE* file, const char* level_text, const std::string& bytes) {
  if (!file) return;
  std::fputs(level_text, file);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fflush(file);  // readers of a running job's log see whole lines
}

void job_log::write(int level, const unistr& text) {
  std::lock_guard guard(lock_);
  if (level > 0) line_start_ = true;
  std::string bytes;
  render_log_text(text.view(), log_text_limit, prefixes_.top(), line_start_, bytes);
  dbg_flow_line(unistr(bytes.c_str()));
  switch (level) {
    case log_level_info:
      put(side_[side_info], "INFO: ", bytes);
      ++info_count;
      break;
    case log_level_warning:
      put(side_[side_warning], "WARNING: ", bytes);
      ++warning_count;
      break;
    case log_level_error:
      put(side_[side_error], "ERROR: ", bytes);
      ++error_count;
      break;
    case log_level_trailer:
      put(side_[side_trailer], "", bytes);
      break;
    default:
      put(main_, "", bytes);
      break;
  }
}

void job_log::write_engine_text(const char* text) {
  std::lock_guard guard(lock_);
  const bool pushed = prefixes_.push(engine_prefix_text);
  line_start_ = true;
  write(0, unistr(text));
  if (pushed) prefixes_.pop();
}

FILE* job_log::open_main(const unistr& main_path, int folder) {
  if (handed_main_ >= 0) {
    const int fd = handed_main_;
    handed_main_ = -1;
    return text_stream(fd, O_WRONLY);
  }
  if (folder < 0) return nullptr;
  const int fd = open_in_log_folder(folder, main_path, O_WRONLY | O_CREAT | O_TRUNC, trouble_);
  return text_stream(fd, O_WRONLY);
}

// What the log could not keep is one of the job's errors, so the job does not end as if its
// log were whole.
void job_log::report(const std::string& what) {
  write(log_level_error, unistr((what + "\n").c_str()));
}

void job_log::start() {
  // The job's log, its side files and the status file are the service's, whoever's job it
  // is: they are made as the service (the job writes only through the descriptors).
  const sec::service_scope as_service;
  start_clock_ = clock_ms();
  line_start_ = false;
  const unistr main_path = expand_path(settings_.log_main_path);
  info_count = 0;
  warning_count = 0;
  error_count = 0;

  std::string folder_refusal;
  const int folder = open_log_folder(main_path, folder_refusal);
  trouble_.clear();
  main_ = open_main(main_path, folder);
  if (!main_ && trouble_.empty())
    trouble_ = folder_refusal.empty() ? main_path.str() + " could not be made." : folder_refusal;
  std::string lost;
  int lost_error = 0;
  for (int which = 0; which < side_count; ++which) {
    side_[which] = open_side_file(folder);
    if (side_[which]) continue;
    lost_error = errno;
    lost += std::string(lost.empty() ? "" : ", ") + side_texts[which];
  }
  if (folder >= 0) ::close(folder);

  const int64_t started = now_locked();
  previous_sink_ = dbg_sink();
  dbg_hook_push(this, engine_sink, true);

  log_format1("%s\n", settings_.log_header_text);
  const unistr opsys = log_opsys_text(system());
  log_format1("SysInfo: %s\n", opsys);
  if (!lost.empty())
    report("The job log could not keep its " + lost + ": " + std::strerror(lost_error));
  if (const std::string refusal = save_log_status(main_path, started, opsys); !refusal.empty())
    report(refusal);
}

void job_log::end() {
  const sec::service_scope as_service;
  for (int which = 0; which < side_count && main_; ++which) {
    if (!side_[which]) continue;
    std::rewind(side_[which]);  // read back through the descriptor it was written through
    append_text_file(side_[which], main_, which == side_info ? nullptr : "\n");
  }
  for (FILE*& file : side_) close_file(file);

  unistr summary;
  unistr::format(summary, "\n%d Informational message(s), %d warning(s), %d error(s)\n\n",
                 info_count.load(), warning_count.load(), error_count.load());
  log_line(summary);
  end_clock_ = clock_ms();
  log_format1("Program total time: %s\n", unistr(elapsed_text(start_clock_, end_clock_)));
  log_format1("End time: %s...\n", local_time_text_at(now_locked()));
  log_line(unistr(std::string(dash_count, '-').append("\n").c_str()));

  dbg_flow_close();
  dbg_hook_push(previous_sink_.owner, previous_sink_.hook, true);
  close_file(main_);
}

}  // namespace

log_settings get_log_settings() { return the_log().settings(); }
void set_log_settings(const log_settings& settings) { the_log().set_settings(settings); }
void set_log_main_path(const unistr& path) {
  the_log().change_settings([&](log_settings& s) { s.log_main_path = path; });
}
void set_log_header_text(const unistr& text) {
  the_log().change_settings([&](log_settings& s) { s.log_header_text = text; });
}
void set_log_main_file(int fd) { the_log().hand_main_file(fd); }
void set_log_sources(const log_sources& sources) { the_log().set_sources(sources); }

log_scope::log_scope(const unistr& prefix) { the_log().open_scope(prefix, pushed_); }
log_scope::~log_scope() { the_log().close_scope(pushed_); }

void log_line(const unistr& text) { the_log().write(0, text); }
void log_level_line(int level, const unistr& text) { the_log().write(level, text); }

void log_format5(const unistr& format, const unistr& a, const unistr& b, const unistr& c,
                 const unistr& d, const unistr& e) {
  const unistr* arguments[] = {&a, &b, &c, &d, &e};
  log_line(substitute_log_arguments(format, arguments, 5, format_limit));
}
void log_format1(const unistr& format, const unistr& a) { log_format5(format, a, {}, {}, {}, {}); }
void log_format2(const unistr& format, const unistr& a, const unistr& b) {
  log_format5(format, a, b, {}, {}, {});
}
void log_format3(const unistr& format, const unistr& a, const unistr& b, const unistr& c) {
  log_format5(format, a, b, c, {}, {});
}

void log_level_format5(int level, const unistr& format, const unistr& a, const unistr& b,
                       const unistr& c, const unistr& d, const unistr& e) {
  const unistr* arguments[] = {&a, &b, &c, &d, &e};
  log_level_line(level, substitute_log_arguments(format, arguments, 5, format_limit));
}
void log_level_format1(int level, const unistr& format, const unistr& a) {
  log_level_format5(level, format, a, {}, {}, {}, {});
}
void log_level_format2(int level, const unistr& format, const unistr& a, const unistr& b) {
  log_level_format5(level, format, a, b, {}, {}, {});
}

int log_info_count() { return the_log().info_count.load(); }
int log_warning_count() { return the_log().warning_count.load(); }
int log_error_count() { return the_log().error_count.load(); }
std::string log_trouble() { return the_log().trouble(); }

unistr local_time_text() { return local_time_text_at(the_log().now()); }

}  // namespace qr
