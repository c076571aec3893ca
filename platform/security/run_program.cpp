#include "platform/security/run_program.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace qr::sec {
namespace {

// The file to execute: a name with a slash as it is, any other name from PATH.
std::string resolve(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view rest = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const size_t colon = rest.find(':');
    std::string folder(rest.substr(0, colon));
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

// In the child: only system calls from here on.
[[noreturn]] void become_and_exec(const std::string& file, char* const* args,
                                  const std::vector<gid_t>* groups, const identity* who,
                                  int report_fd) {
  int error = 0;
  if (who) {
    if (::syscall(SYS_setgroups, groups->size(), groups->data()) != 0 ||
        ::syscall(SYS_setresgid, who->gid, who->gid, who->gid) != 0 ||
        ::syscall(SYS_setresuid, who->uid, who->uid, who->uid) != 0)
      error = errno ? errno : EPERM;
  }
  if (!error) {
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != report_fd) ::close(fd);
    ::execv(file.c_str(), args);
    error = errno;
  }
  [[maybe_unused]] ssize_t ignored = ::write(report_fd, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

int run_program(const std::vector<std::string>& argv, const identity* who) {
  if (argv.empty()) return -1;
  const std::string file = resolve(argv[0]);
  if (file.empty()) return -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<gid_t> groups;
  if (who) groups.assign(who->groups.begin(), who->groups.end());

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return -1;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return -1;
  }
  if (child == 0) become_and_exec(file, args.data(), &groups, who, report[1]);
  ::close(report[1]);
  int child_error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);

  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (got > 0) return -1;  // the identity was refused or the program did not start
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace qr::sec
