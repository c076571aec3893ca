#include "desktop/harness/gui_probe.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace qr::gui_test {

std::string output_of(const std::vector<std::string>& argv, int* status) {
  // Tests run tools from several threads at once (a bus call waiting on one thread while
  // another looks at the display). The pipe is made close-on-exec, so that a tool started
  // meanwhile by another thread does not inherit its write end and hold this reader open
  // until that tool ends; and the argument vector is made before the fork, since a child of
  // a threaded process may not allocate.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], 1);  // the copy on 1 stays open across exec
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  if (child > 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) text.append(buffer, size_t(n));
  }
  ::close(out[0]);
  int s = 0;
  if (child < 0 || ::waitpid(child, &s, 0) != child) s = -1;
  if (status) *status = s != -1 && WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return text;
}

namespace {

std::vector<unsigned long> numbers(const std::string& text) {
  std::vector<unsigned long> ids;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line))
    if (!line.empty()) ids.push_back(std::strtoul(line.c_str(), nullptr, 0));
  return ids;
}

template <class Test>
bool poll_until(milliseconds patience, Test test) {
  const auto end = std::chrono::steady_clock::now() + patience;
  while (true) {
    if (test()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(milliseconds(100));
  }
}

}  // namespace

bool wait_until(const std::function<bool()>& done, milliseconds patience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(milliseconds(50));
  }
  return true;
}

std::vector<unsigned long> find_windows(const std::string& title, milliseconds patience) {
  std::vector<unsigned long> ids;
  poll_until(patience, [&] {
    ids = numbers(output_of({"xdotool", "search", "--onlyvisible", "--name", title}));
    return !ids.empty();
  });
  return ids;
}

unsigned long tray_window() {
  const auto ids = numbers(output_of({"xdotool", "search", "--class", "trayer"}));
  // trayer makes a few windows of its class; the panel is the one named "panel".
  for (const unsigned long id : ids)
    if (output_of({"xdotool", "getwindowname", std::to_string(id)}) == "panel\n") return id;
  return 0;
}

std::vector<unsigned long> tray_icons() {
  const unsigned long panel = tray_window();
  if (!panel) return {};
  // Docked icons are the panel's grandchildren (the panel holds one box, the box the icons),
  // each a window of its own size that the program drawing it keeps.
  std::vector<unsigned long> icons;
  std::istringstream lines(output_of({"xwininfo", "-tree", "-id", std::to_string(panel)}));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t at = line.find("0x");
    if (at == std::string::npos || line.find("Window id:") != std::string::npos ||
        line.find("Parent window id:") != std::string::npos ||
        line.find("Root window id:") != std::string::npos)
      continue;
    // Children of the box stand two levels deep: more indentation than the box's line.
    if (at >= 8) icons.push_back(std::strtoul(line.c_str() + at, nullptr, 16));
  }
  return icons;
}

bool wait_for_tray_icons(size_t known, milliseconds patience) {
  return poll_until(patience, [&] { return tray_icons().size() > known; });
}

bool answer_message_box(const std::string& title, const std::string& key,
                        milliseconds patience) {
  // No window manager runs under the harness: focus the box directly (activation asks a
  // window manager) and type through XTEST, which the toolkit takes as real input. A box that
  // has just been mapped may not take the focus yet, so this is tried until it does.
  return poll_until(patience, [&] {
    const auto ids = find_windows(title, milliseconds(0));
    if (ids.empty()) return false;
    int status = -1;
    output_of({"xdotool", "windowraise", std::to_string(ids.back()), "windowfocus", "--sync",
               std::to_string(ids.back()), "key", "--clearmodifiers", key},
              &status);
    return status == 0;
  });
}

std::vector<std::string> table_rows(const std::string& dbf_path,
                                    const std::vector<std::string>& fields) {
  // The path and field names travel as arguments, never inside the program's text.
  std::string program =
      "import sys, dbfread\n"
      "for r in dbfread.DBF(sys.argv[1], char_decode_errors='replace'):\n"
      "    print('|'.join(str(r[f]).strip() for f in sys.argv[2:]))\n";
  std::vector<std::string> argv{"/usr/bin/python3", "-c", program, dbf_path};
  argv.insert(argv.end(), fields.begin(), fields.end());
  std::vector<std::string> rows;
  std::istringstream lines(output_of(argv));
  std::string line;
  while (std::getline(lines, line)) rows.push_back(line);
  return rows;
}

std::map<std::string, int> check_states(const std::string& dbf_path) {
  std::map<std::string, int> out;
  for (const std::string& row : table_rows(dbf_path, {"FILE_PTH", "CB_STATE"})) {
    const size_t bar = row.rfind('|');
    if (bar != std::string::npos) out[row.substr(0, bar)] = std::stoi(row.substr(bar + 1));
  }
  return out;
}

void save_display(const std::string& name) {
  const char* folder = std::getenv("QR_SCREENSHOTS");
  if (folder == nullptr || *folder == 0) return;
  output_of({"import", "-window", "root", std::string(folder) + "/" + name + ".png"});
}

namespace {

// Whether the process's environment holds `entry` ("NAME=value"), as it was when it started.
bool environment_holds(const std::filesystem::path& process, const std::string& entry) {
  std::ifstream in(process / "environ");
  for (std::string item; std::getline(in, item, '\0');)
    if (item == entry) return true;
  return false;
}

}  // namespace

std::vector<int> processes_of(const std::string& program) {
  // Several harnesses run side by side: only this one's processes count, those that took its
  // state folder from the test or from the program that started them.
  const char* state = std::getenv("QR_HARNESS_STATE");
  const std::string ours = state ? std::string("QR_HARNESS_STATE=") + state : std::string();
  std::vector<int> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline");
    std::string argv0;
    std::getline(in, argv0, '\0');
    if (argv0 == program && (ours.empty() || environment_holds(entry.path(), ours)))
      found.push_back(std::stoi(name));
  }
  return found;
}

namespace {

// The processor time of `pid` so far, in clock ticks (user and system, all threads); -1 when
// the process is gone.
long long cpu_ticks(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return -1;
  // The fields after the program's name, which is in parentheses and may hold blanks.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return utime + stime;
}

}  // namespace

bool wait_for_idle(int pid, milliseconds patience) {
  constexpr int samples = 5;  // a tenth of a second apart
  const long long ticks_per_second = ::sysconf(_SC_CLK_TCK);
  const long long allowed = std::max(1LL, ticks_per_second / 100);  // half a second / 50
  std::vector<long long> seen;
  return wait_until(
      [&] {
        const long long now = cpu_ticks(pid);
        if (now < 0) return false;
        seen.push_back(now);
        if (seen.size() > samples + 1) seen.erase(seen.begin());
        if (seen.size() <= samples) {
          std::this_thread::sleep_for(milliseconds(50));
          return false;
        }
        if (seen.back() - seen.front() <= allowed) return true;
        std::this_thread::sleep_for(milliseconds(50));
        return false;
      },
      patience);
}

}  // namespace qr::gui_test
