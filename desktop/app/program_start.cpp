/*
 * Starts a program detached unless its per-user semaphore can be opened, and hands back a pid that
 * process_ended can later look up in /proc.
 */
#include "desktop/app/program_start.h"

#include <fstream>

#include "platform/fs/special_folders.h"
#include "platform/process/program_start.h"
#include "platform/sync/semaphore.h"
#include "platform/sync/user_object_name.h"

namespace qr::desktop {

start_result StartProcessUnlessRunning(std::string_view semaphore_name, const std::string& program,
                                       const std::vector<std::string>& args, int* started_pid) {
  if (started_pid) *started_pid = 0;
  sync::semaphore running;
  if (sync::succeeded(running.open(sync::per_user_name(semaphore_name))))
    return start_result::already_running;
  const int pid = proc::start_detached(program, args);
  if (pid <= 0) return start_result::failed;
  if (started_pid) *started_pid = pid;
  return start_result::started;
}

bool process_ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The state follows the command name, which is in parentheses and may hold blanks.
  const size_t close = line.rfind(')');
  // In "7 (a) b) S 1" the last parenthesis is found and the state S stands two places after it. A
  // line without that shape gives '?', which counts as still running.
  const char state = close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
  return state == 'Z' || state == 'X';
}

std::string sibling_program(std::string_view name) {
  const std::string self = fs::program_file_host();
  // The slash stays in the folder part; with no slash at all, npos + 1 wraps to 0 and only the
  // name is left.
  return self.substr(0, self.rfind('/') + 1) + std::string(name);
}

}  // namespace qr::desktop
