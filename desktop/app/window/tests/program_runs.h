#pragma once
// The desktop programs run by a window test as a user runs them: started with an argument
// vector and an environment of the test's, waited for by their pid, and ended however the
// test ends.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "desktop/harness/gui_probe.h"

namespace qr::desktop {

using std::chrono::milliseconds;

// Starts `program` with `args`, the test's environment and `extra` ("NAME=value") on top,
// its standard error into `error_log` when one is named. The program is waited for by its
// pid, never by the end of its output: the tray it starts inherits its standard output and
// outlives it.
inline pid_t start(const char* program, const std::vector<std::string>& extra = {},
                   const std::vector<std::string>& args = {},
                   const std::string& error_log = {}) {
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (!error_log.empty()) {
      const int log = ::open(error_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (log < 0 || ::dup2(log, STDERR_FILENO) < 0) ::_exit(126);
    }
    for (const std::string& e : extra) ::putenv(const_cast<char*>(e.c_str()));
    ::execv(program, argv.data());
    ::_exit(127);
  }
  return child;
}

// A started program that is ended when the test leaves, however it leaves: a program left
// running would hold the test's output open and keep its test from ending.
class running_program {
 public:
  explicit running_program(pid_t pid) : pid_(pid) {}
  ~running_program() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  running_program(const running_program&) = delete;
  running_program& operator=(const running_program&) = delete;
  pid_t pid() const { return pid_; }
  // The program has been waited for.
  void ended() { pid_ = -1; }

 private:
  pid_t pid_;
};

// Waits for `child` to end; its exit status, or -1 when it was still running after `patience`
// (it is then ended). A sanitizer build checks for leaks as it ends, which on a loaded machine
// took longer than half a minute.
inline int wait_end(pid_t child, milliseconds patience = gui_test::event_patience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= end) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(milliseconds(50));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A registry folder of the test's own with the harness's machine hive and `user` as the
// user's settings file; its path.
inline std::filesystem::path registry_with_user_hive(const std::string& name,
                                                     const std::string& user) {
  namespace fsys = std::filesystem;
  const fsys::path registry = fsys::path(std::getenv("QR_HARNESS_STATE")) / name;
  fsys::remove_all(registry);
  fsys::create_directories(registry);
  fsys::copy_file(fsys::path(std::getenv("QR_REGISTRY_ROOT")) / "HKEY_LOCAL_MACHINE.reg",
                  registry / "HKEY_LOCAL_MACHINE.reg");
  std::ofstream(registry / "HKEY_CURRENT_USER.reg", std::ios::binary) << user;
  return registry;
}

// A file's bytes; empty when it cannot be read.
inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of a program's standard error that match `pattern`.
inline std::vector<std::string> lines_matching(const std::filesystem::path& log,
                                               const std::regex& pattern) {
  std::vector<std::string> out;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);)
    if (std::regex_search(line, pattern)) out.push_back(line);
  return out;
}

// The toolkit's warnings and criticals in a program's standard error (GTK's, GDK's and
// GLib's own; a setting the desktop's environment cannot keep, dconf's, is not the program's).
inline std::vector<std::string> toolkit_complaints(const std::filesystem::path& log) {
  static const std::regex complaint(
      R"(\b(Gtk|Gdk|GLib|GLib-GObject|GLib-GIO)-(WARNING|CRITICAL)\b)");
  return lines_matching(log, complaint);
}

// What the sanitizers said in a program's standard error: a fault, undefined behaviour or a
// leak of the program's own (the toolkit's are suppressed).
inline std::vector<std::string> sanitizer_reports(const std::filesystem::path& log) {
  static const std::regex report(R"((ERROR|WARNING): \w+Sanitizer|runtime error:|SUMMARY: )");
  return lines_matching(log, report);
}

}  // namespace qr::desktop
