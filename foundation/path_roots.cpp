#include "foundation/path_roots.h"

#include <csignal>
#include <cstdlib>
#include <mutex>

#include "foundation/path_names.h"
#include "platform/fs/path_mapping.h"

namespace qr {
namespace {

constexpr int slot_count = 7;

struct root_table {
  std::mutex mutex;
  unistr values[slot_count];
};

root_table& roots() {
  static root_table table;
  return table;
}

volatile std::sig_atomic_t interrupt_seen = 0;

void on_interrupt(int) { interrupt_seen = 1; }

unistr environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? windows_form(unistr(value)) : unistr();
}

}  // namespace

unistr windows_form(const unistr& path) {
  if (path.empty() || path[0] != u'/') return path;
  std::u16string windows;
  if (fs::to_windows_path(path.str(), windows) != fs::ok) return path;
  return unistr(std::u16string_view(windows));
}

root_slot find_root(std::u16string_view path, size_t& prefix_length) {
  prefix_length = 0;
  if (path.empty() || path[0] != u'~') return root_slot::none;
  if (path.size() >= 3 && is_path_separator(path[2])) {
    prefix_length = 3;
    switch (path[1]) {
      case u's': return root_slot::system;
      case u'w': return root_slot::windows;
      case u't': return root_slot::temp;
      case u'x': return root_slot::program;
      case u'.': return root_slot::start;
      default: break;
    }
  }
  if (path.size() == 1) {
    prefix_length = 1;
    return root_slot::home;
  }
  if (is_path_separator(path[1])) {
    prefix_length = 2;
    return root_slot::home;
  }
  prefix_length = 0;
  return root_slot::none;
}

void set_root(const unistr& macro, const unistr& value) {
  unistr clean;
  dots(clean, value);
  size_t prefix = 0;
  const root_slot slot = find_root(macro.view(), prefix);
  // An empty value unsets the root rather than making it the top of the current drive.
  const unistr stored(clean.empty() ? unistr() : dir_name(clean));
  root_table& table = roots();
  std::lock_guard lock(table.mutex);
  table.values[int(slot)].assign(stored);
}

unistr root_value(root_slot slot) {
  root_table& table = roots();
  std::lock_guard lock(table.mutex);
  return table.values[int(slot)];
}

const unistr& user_name() {
  static const unistr name = [] {
    for (const char* variable : {"USER", "USERNAME"})
      if (const char* value = std::getenv(variable); value && *value) return unistr(value);
    return unistr();
  }();
  return name;
}

void set_home_and_temp_roots() {
  if (std::getenv("ROREROZI")) {
    set_root(u"~/", environment("ROREROZI"));
  } else {
    set_root(u"~/", unistr(expand_path(u"~x/"), user_name()));
  }
  if (std::getenv("TMP"))
    set_root(u"~t/", environment("TMP"));
  else if (std::getenv("TEMP"))
    set_root(u"~t/", environment("TEMP"));
  else
    set_root(u"~t/", unistr("c:\\tmp"));
}

void arm_interrupt_handler() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // never reset to the default, which would end the process
  sigaction(SIGINT, &action, nullptr);
}

bool interrupted() { return interrupt_seen != 0; }
void clear_interrupted() { interrupt_seen = 0; }

}  // namespace qr
