#include "engine/custom_command.h"

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "foundation/job_log.h"

namespace qr::engine {

void run_custom_command(const unistr& command) {
  std::string text = command.str();
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  if (text.empty()) return;
  // system() forks from the job thread, so the command takes on the thread's identity: the
  // job's user.
  const int status = std::system(text.c_str());
  unistr line;
  int level = log_level_warning;
  if (status == -1)
    unistr::format(line, "Custom command could not be run: %s\n", text.c_str());
  else if (WIFEXITED(status) && (level = WEXITSTATUS(status) == 0 ? log_level_info
                                                                  : log_level_warning))
    unistr::format(line, "Custom command ended with exit status %d: %s\n", WEXITSTATUS(status),
                   text.c_str());
  else
    unistr::format(line, "Custom command ended by signal %d: %s\n",
                   WIFSIGNALED(status) ? WTERMSIG(status) : 0, text.c_str());
  log_level_line(level, line);
}

}  // namespace qr::engine
