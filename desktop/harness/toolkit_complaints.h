#pragma once
// GTK's own warnings and critical messages ("Gtk-WARNING", "Gtk-CRITICAL"), counted in the
// test's process: a window that GTK complains about (a control given less room than it needs,
// say) is laid out wrong even where the picture looks right. The count is kept by a log writer
// that passes every message on to GLib's default one, so the messages still show in the
// test's output. No GLib headers: the functions are looked up in the library wx has loaded.

#include <dlfcn.h>
#include <sys/types.h>

#include <atomic>
#include <cstring>

namespace qr::gui_test {

namespace toolkit_log {

// GLib's log record, as its API lays it out.
struct field {
  const char* key;
  const void* value;
  ssize_t length;
};
constexpr int level_critical = 1 << 3;
constexpr int level_warning = 1 << 4;

inline std::atomic<int>& count() {
  static std::atomic<int> complaints{0};
  return complaints;
}

using writer_fn = int (*)(int, const field*, size_t, void*);

inline int count_and_pass_on(int level, const field* fields, size_t n, void* data) {
  static const auto default_writer =
      reinterpret_cast<writer_fn>(::dlsym(RTLD_DEFAULT, "g_log_writer_default"));
  for (size_t i = 0; i < n; ++i)
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].value != nullptr &&
        std::strncmp(static_cast<const char*>(fields[i].value), "Gtk", 3) == 0 &&
        (level & (level_critical | level_warning)) != 0)
      ++count();
  return default_writer ? default_writer(level, fields, n, data) : 0;
}

}  // namespace toolkit_log

// Puts the counting writer in place; once per process, before the toolkit starts (GLib takes
// one writer for the life of the process).
inline void count_toolkit_complaints() {
  using set_writer_fn = void (*)(toolkit_log::writer_fn, void*, void (*)(void*));
  static const bool installed = [] {
    const auto set_writer =
        reinterpret_cast<set_writer_fn>(::dlsym(RTLD_DEFAULT, "g_log_set_writer_func"));
    if (set_writer != nullptr) set_writer(&toolkit_log::count_and_pass_on, nullptr, nullptr);
    return set_writer != nullptr;
  }();
  (void)installed;
}

// How many warnings and critical messages GTK has logged in this process so far.
inline int toolkit_complaints() { return toolkit_log::count().load(); }

}  // namespace qr::gui_test
