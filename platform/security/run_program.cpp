#include "platform/security/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/os/user_account.h"

extern char** environ;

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

// The process's environment, with the user's own home and name where the program runs as a
// user the user database knows (a command of the user's looks for its files there).
std::vector<std::string> environment_for(const identity* who) {
  std::vector<std::string> env;
  std::string home, name;
  if (who) {
    if (const std::optional<os::user_account> account = os::user_account_of(who->uid)) {
      home = account->home;
      name = account->name;
    }
  }
  const auto replaced = [&](std::string_view variable) {
    return (variable.rfind("HOME=", 0) == 0 && !home.empty()) ||
           ((variable.rfind("USER=", 0) == 0 || variable.rfind("LOGNAME=", 0) == 0) &&
            !name.empty());
  };
  for (char** e = environ; e && *e; ++e)
    if (!replaced(*e)) env.emplace_back(*e);
  if (!home.empty()) env.push_back("HOME=" + home);
  if (!name.empty()) {
    env.push_back("USER=" + name);
    env.push_back("LOGNAME=" + name);
  }
  return env;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> list;
  for (std::string& t : texts) list.push_back(t.data());
  list.push_back(nullptr);
  return list;
}

struct child_plan {
  const char* file = nullptr;
  char* const* args = nullptr;
  char* const* env = nullptr;
  const std::vector<gid_t>* groups = nullptr;
  const identity* who = nullptr;
  uid_t service_uid = 0;  // the calling thread's saved id, whose rights change the others
  int output_fd = -1;     // the program's output and error, when they are caught
  int report_fd = -1;
  bool own_group = false;  // the program leads a process group of its own
};

// In the child: only system calls from here on.
[[noreturn]] void become_and_exec(const child_plan& plan) {
  int error = 0;
  if (plan.own_group && ::setpgid(0, 0) != 0) error = errno ? errno : EPERM;
  if (!error && plan.who) {
    // A thread acting as a user forks a child with the user's effective id and no
    // capabilities: the service's id (still its saved one) brings back the rights to change
    // the groups and the ids for good.
    if ((::geteuid() != plan.service_uid &&
         ::syscall(SYS_setresuid, uid_t(-1), plan.service_uid, uid_t(-1)) != 0) ||
        ::syscall(SYS_setgroups, plan.groups->size(), plan.groups->data()) != 0 ||
        ::syscall(SYS_setresgid, plan.who->gid, plan.who->gid, plan.who->gid) != 0 ||
        ::syscall(SYS_setresuid, plan.who->uid, plan.who->uid, plan.who->uid) != 0)
      error = errno ? errno : EPERM;
  }
  if (!error && plan.output_fd >= 0) {
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing < 0 || ::dup2(nothing, 0) < 0 || ::dup2(plan.output_fd, 1) < 0 ||
        ::dup2(plan.output_fd, 2) < 0)
      error = errno ? errno : EBADF;
  }
  if (!error) {
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != plan.report_fd) ::close(fd);
    ::execve(plan.file, plan.args, plan.env);
    error = errno;
  }
  [[maybe_unused]] ssize_t ignored = ::write(plan.report_fd, &error, sizeof error);
  ::_exit(127);
}

bool program_ended(pid_t child) {
  siginfo_t info{};
  return ::waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == child;
}

// Hands what the program writes to `output` until the program has ended and what it wrote by
// then is read. A program that leaves a process of its own holding the pipe (a command that
// starts something in the background) does not hold the caller: once the program has ended,
// only what is in the pipe then is read, and no more than a few pieces of it.
void read_output(int pipe_fd, pid_t child, const output_sink& output, const stop_check* stop) {
  constexpr int pieces_after_end = 16;
  // A stop is looked for between pieces and at least this often while nothing comes.
  constexpr int stop_look_ms = 250;
  const int exit_fd = int(::syscall(SYS_pidfd_open, child, 0));
  char buffer[4096];
  int left_after_end = -1;  // -1 while the program runs
  while (left_after_end != 0) {
    if (left_after_end < 0) {
      pollfd watched[2] = {{pipe_fd, POLLIN, 0}, {exit_fd, POLLIN, 0}};
      // Without a process descriptor (an old kernel) the end is looked for now and then.
      const int wait_ms = exit_fd >= 0 && !stop ? -1 : (stop ? stop_look_ms : 200);
      const int ready = ::poll(watched, exit_fd >= 0 ? 2 : 1, wait_ms);
      if (ready < 0 && errno != EINTR) break;
      if (stop && (*stop)()) {
        ::kill(-child, SIGKILL);
        stop = nullptr;  // its end comes next, through the process descriptor or the look
        continue;
      }
      if (exit_fd >= 0 ? (watched[1].revents & POLLIN) != 0 : program_ended(child)) {
        left_after_end = pieces_after_end;
        ::fcntl(pipe_fd, F_SETFL, ::fcntl(pipe_fd, F_GETFL) | O_NONBLOCK);
      } else if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        continue;
      }
    }
    const ssize_t got = ::read(pipe_fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the pipe closed, or (the program ended) nothing more in it now
    output(std::string_view(buffer, size_t(got)));
    if (left_after_end > 0) --left_after_end;
  }
  if (exit_fd >= 0) ::close(exit_fd);
}

int run(const std::vector<std::string>& argv, const identity* who, const output_sink* output,
        const stop_check* stop) {
  if (argv.empty()) return -1;
  const std::string file = resolve(argv[0]);
  if (file.empty()) return -1;
  std::vector<std::string> arg_texts = argv;
  const std::vector<char*> args = pointers_to(arg_texts);
  std::vector<std::string> env_texts = environment_for(who);
  const std::vector<char*> env = pointers_to(env_texts);
  std::vector<gid_t> groups;
  if (who) groups.assign(who->groups.begin(), who->groups.end());
  uid_t real = 0, effective = 0, saved = 0;
  ::getresuid(&real, &effective, &saved);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return -1;
  int out[2] = {-1, -1};
  if (output && ::pipe2(out, O_CLOEXEC) != 0) {
    ::close(report[0]);
    ::close(report[1]);
    return -1;
  }
  const child_plan plan{file.c_str(), args.data(), env.data(), &groups, who, saved, out[1],
                        report[1], stop != nullptr};
  const pid_t child = ::fork();
  if (child == 0) become_and_exec(plan);
  // Set on both sides, so the group is there whichever runs first.
  if (child > 0 && stop) ::setpgid(child, child);
  ::close(report[1]);
  if (out[1] >= 0) ::close(out[1]);
  if (child < 0) {
    ::close(report[0]);
    if (out[0] >= 0) ::close(out[0]);
    return -1;
  }
  int child_error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (out[0] >= 0) {
    if (got <= 0) read_output(out[0], child, *output, stop);
    ::close(out[0]);
  }
  // What the program started and left running ends with it.
  if (stop && got <= 0) ::kill(-child, SIGKILL);

  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (got > 0) return -1;  // the identity was refused or the program did not start
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

int run_program(const std::vector<std::string>& argv, const identity* who) {
  return run(argv, who, nullptr, nullptr);
}

int run_program(const std::vector<std::string>& argv, const identity* who,
                const output_sink& output) {
  return run(argv, who, &output, nullptr);
}

int run_program(const std::vector<std::string>& argv, const identity* who,
                const output_sink& output, const stop_check& stop) {
  return run(argv, who, &output, &stop);
}

}  // namespace qr::sec
