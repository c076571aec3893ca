#include "foundation/job_log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "foundation/debug_channel.h"
#include "foundation/elapsed_time.h"
#include "foundation/job_log_status.h"
#include "foundation/local_time_text.h"
#include "foundation/log_text.h"
#include "foundation/path_names.h"
#include "foundation/unc_files.h"

namespace qr {
namespace {

constexpr const char* log_prefix_text = "Log: ";
constexpr const char* engine_prefix_text = "Engine:";
constexpr size_t format_limit = log_text_limit;  // substitution output: 1,024 units with NUL
constexpr size_t copy_piece_bytes = 512;
constexpr int dash_count = 48;

// The side files, in the order the log end appends them.
enum side_file { side_info, side_warning, side_error, side_trailer, side_count };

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

 private:
  void start();
  void end();
  int64_t clock_ms() const { return (sources_.clock_ms ? sources_.clock_ms : default_clock_ms)(); }
  int64_t now_locked() const { return (sources_.now ? sources_.now : default_now)(); }
  os_info system() const { return (sources_.system ? sources_.system : default_system)(); }
  void put(FILE* file, const char* level_text, const std::string& bytes);

  // Recursive: a debug-channel callback reached from inside a log call may write to the log.
  std::recursive_mutex lock_;
  log_settings settings_;
  log_sources sources_;
  log_prefix_stack prefixes_{log_prefix_slots};
  bool line_start_ = false;
  FILE* main_ = nullptr;
  FILE* side_[side_count] = {};
  unistr side_paths_[side_count];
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

void job_log::start() {
  start_clock_ = clock_ms();
  line_start_ = false;
  const unistr main_path = expand_path(settings_.log_main_path);
  side_paths_[side_info] = expand_path(settings_.log_info_path);
  side_paths_[side_warning] = expand_path(settings_.log_warning_path);
  side_paths_[side_error] = expand_path(settings_.log_error_path);
  side_paths_[side_trailer] = expand_path(settings_.log_trailer_path);
  info_count = 0;
  warning_count = 0;
  error_count = 0;

  unc_mkdirs(main_path);
  // The logs lie in a folder every user of the system may write: a link left in a log's
  // place is never followed (the job's log would go wherever it points).
  main_ = unc_fopen(main_path, "wn");
  for (side_file which : {side_info, side_error, side_warning, side_trailer})
    side_[which] = unc_fopen(side_paths_[which], "wn");

  const int64_t started = now_locked();
  previous_sink_ = dbg_sink();
  dbg_hook_push(this, engine_sink, true);

  log_format1("%s\n", settings_.log_header_text);
  const unistr opsys = log_opsys_text(system());
  log_format1("SysInfo: %s\n", opsys);
  save_log_status(main_path, started, opsys);
}

void job_log::end() {
  for (FILE*& file : side_) close_file(file);
  if (main_) {
    for (side_file which : {side_info, side_warning, side_error, side_trailer}) {
      FILE* side = unc_fopen(side_paths_[which], "rt");
      if (!side) continue;
      append_text_file(side, main_, which == side_info ? nullptr : "\n");
      std::fclose(side);
    }
  }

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

unistr local_time_text() { return local_time_text_at(the_log().now()); }

}  // namespace qr
