#include "foundation/debug_channel.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "foundation/semaphore.h"
#include "platform/sync/wait.h"

namespace qr {
namespace {

constexpr size_t printf_buffer = 128;

struct channel_state {
  semaphore registry_lock{1, 1};
  dbg_hook_entry sink;
  dbg_hook_entry hooks[dbg_max_hooks];
  int top = -1;

  std::atomic<dbg_emit_callback> emit{nullptr};
  std::atomic<char> last_prefix{0};

  // The flow is handed between the job thread and whoever ends the log; a plain lock keeps
  // those from crossing.
  std::mutex flow_lock;
  flow debug_flow;
  bool flow_open = false;
};

channel_state& state() {
  static auto* s = new channel_state;  // lives to the end of the process
  return *s;
}

class registry_guard {
 public:
  registry_guard() { state().registry_lock.wait(sync::infinite); }
  ~registry_guard() { state().registry_lock.release(1); }
};

}  // namespace

void* dbg_hook_push(void* owner, dbg_hook hook, bool replace_sink) {
  registry_guard guard;
  channel_state& s = state();
  if (replace_sink) {
    s.sink = {owner, hook};
  } else if (s.top + 1 < dbg_max_hooks) {
    s.hooks[++s.top] = {owner, hook};
  }
  return owner;
}

void dbg_hook_pop() {
  registry_guard guard;
  if (state().top >= 0) --state().top;
}

dbg_hook_entry dbg_sink() {
  registry_guard guard;
  return state().sink;
}

dbg_hook_entry dbg_hook_top(int* depth) {
  registry_guard guard;
  const channel_state& s = state();
  if (depth) *depth = s.top + 1;
  return s.top >= 0 ? s.hooks[s.top] : dbg_hook_entry{};
}

void dbg_set_emit(dbg_emit_callback callback) { state().emit.store(callback); }

void dbg_emit(const char* text) {
  if (dbg_emit_callback emit = state().emit.load()) emit(text);
}

void dbg_printf(const char* format, ...) {
  char buffer[printf_buffer];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  dbg_emit(buffer);
}

void dbg_print_wide(const char* prefix, const char16_t* text) {
  std::string out;
  if (prefix) {
    if (prefix[0] != state().last_prefix.load()) out += '\n';
    out += prefix;
    state().last_prefix.store(prefix[0]);
  }
  for (; text && *text; ++text) {
    const char16_t unit = *text;
    if (unit == u'\n') {
      out += '\n';
    } else if (unit >= 32 && unit <= 126) {
      out += char(unit);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%04x", unsigned(unit));
      out += escaped;
    }
  }
  dbg_emit(out.c_str());
}

int dbg_flow_write(flow& target, const unistr& text, bool quiet) {
  if (!quiet) dbg_print_wide("?", text.c_str());
  return target.write(text.ansi(), -1);
}

int dbg_flow_line(const unistr& text) {
  channel_state& s = state();
  std::lock_guard<std::mutex> guard(s.flow_lock);
  return s.flow_open ? dbg_flow_write(s.debug_flow, text, false) : 0;
}

void dbg_flow_close() {
  channel_state& s = state();
  std::lock_guard<std::mutex> guard(s.flow_lock);
  if (s.flow_open) {
    s.debug_flow.write("\nD0NE\n", -1);
    s.debug_flow.close();
  }
  s.flow_open = false;
}

int dbg_flow_open(const char* name, const char* mode) {
  channel_state& s = state();
  std::lock_guard<std::mutex> guard(s.flow_lock);
  const int result = s.debug_flow.open(name, mode);
  s.flow_open = result == 0;
  return result;
}

}  // namespace qr
