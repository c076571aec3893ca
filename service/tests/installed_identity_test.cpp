// A member's job runs as the member only where her own data is concerned: none of the
// service's threads carries her real or saved id, so during her own job she can neither stop,
// end, trace nor read any of them, and another member's job runs after hers. Her job's before
// and after commands run with her whole identity and print into her job's log, never into the
// service's output.

#include <sys/ptrace.h>

#include <cerrno>
#include <set>

#include "service/tests/installed_layout_fixture.h"

namespace qr::host {
namespace {

std::string xml_text(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

class InstalledIdentity : public InstalledLayout {
 protected:
  // A backup of the work folder's files to the set `key`, with the job's before and after
  // commands.
  std::string script_with_commands(const std::string& key, const std::string& before,
                                   const std::string& after) {
    std::string script = backup_script(on_c(work_ + "/sets/" + key + ".qk7"));
    const size_t device = script.find("<writedevice>");
    script.insert(device, "<custom before=\"" + xml_text(before) + "\" after=\"" +
                              xml_text(after) + "\"/>");
    return script;
  }
  // Waits for `path` to be there (a hang guard of two minutes).
  static bool appears(const std::string& path) {
    for (int i = 0; i < 1200; ++i) {
      if (fsys::exists(path)) return true;
      ::usleep(100000);
    }
    return false;
  }
  // The text of the job log in the program folder that holds `token`; empty when none does.
  std::string log_holding(const std::string& token) {
    for (const auto& entry : fsys::directory_iterator(home_ + "/logs")) {
      const std::string text = qr::testing::read_file(entry.path().string());
      if (text.find(token) != std::string::npos) return text;
    }
    return "";
  }
  std::set<pid_t> service_threads() {
    std::set<pid_t> threads;
    for (const auto& entry :
         fsys::directory_iterator("/proc/" + std::to_string(host_pid()) + "/task"))
      threads.insert(pid_t(std::stol(entry.path().filename().string())));
    return threads;
  }
};

// Every attack of a member on every thread of the service, as the member's own process: what
// was let through ("<tid> <what>;" each), empty when everything was refused.
std::string attack_threads(pid_t service, const std::set<pid_t>& threads, uid_t member) {
  std::string let_through;
  const std::string process = "/proc/" + std::to_string(service);
  for (const pid_t tid : threads) {
    const std::string thread = std::to_string(tid) + " ";
    for (const int sig : {SIGSTOP, SIGKILL}) {
      errno = 0;
      if (::syscall(SYS_tgkill, service, tid, sig) == 0 || errno != EPERM)
        let_through += thread + "tgkill " + std::to_string(sig) + " errno " +
                       std::to_string(errno) + ";";
      if (::kill(tid, sig) == 0 || errno != EPERM)
        let_through += thread + "kill " + std::to_string(sig) + ";";
    }
    if (::ptrace(PTRACE_ATTACH, tid, nullptr, nullptr) == 0) let_through += thread + "ptrace;";
    if (::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) == 0) let_through += thread + "seize;";
    const std::string task = process + "/task/" + std::to_string(tid);
    for (const char* file : {"/mem", "/environ", "/maps", "/fd"}) {
      const int fd = ::open((task + file).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        let_through += thread + file + ";";
        ::close(fd);
      }
    }
    // The status every process shows: it names none of her ids as the thread's real or saved.
    std::ifstream status(task + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Uid:", 0) != 0) continue;
      std::istringstream ids(line.substr(4));
      uid_t real = 0, effective = 0, saved = 0;
      ids >> real >> effective >> saved;
      if (real == member || saved == member) let_through += thread + line + ";";
    }
  }
  return let_through;
}

TEST_F(InstalledIdentity, AMemberCanNeitherStopNorEndNorTraceTheServiceDuringHerJob) {
  const std::string hold = work_ + "/hold";
  const std::string held = work_ + "/sets/held";
  ASSERT_EQ(::mkfifo(hold.c_str(), 0666), 0);
  ::chmod(hold.c_str(), 0666);
  const handed_job job =
      hand_over("qrmember1", "7c1d0001",
                script_with_commands("7c1d0001", "touch " + held + "; cat " + hold, ""));
  ASSERT_TRUE(job.started) << job.output;
  // The job now waits in its before command, acting for her.
  ASSERT_TRUE(appears(held));
  const pid_t service = host_pid();
  const std::set<pid_t> threads = service_threads();
  const std::string let_through =
      answer_in_layout(env_["QR_INSTALLED_NAMESPACE"], uid("qrmember1"), users_gid(),
                       [&] { return attack_threads(service, threads, uid("qrmember1")); });
  // What a stop let through must not hold the tests after this one.
  ::kill(service, SIGCONT);
  if (!let_through.empty() || ::kill(service, 0) != 0) restart_at_end_ = true;
  EXPECT_EQ(let_through, "");
  ASSERT_EQ(::kill(service, 0), 0) << "the member ended the service";

  // Her command goes on, her job ends, and another member's job runs after it.
  const int release = ::open(hold.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(release, 0);
  ::close(release);
  ASSERT_TRUE(engine_free());
  EXPECT_TRUE(fsys::exists(work_ + "/sets/7c1d0001.qk7"));
  const std::string other = run_backup("7c1d0002", "qrmember2");
  EXPECT_TRUE(fsys::exists(work_ + "/sets/" + other + ".qk7"));
}

TEST_F(InstalledIdentity, HerCommandsRunAsSheIsAndPrintIntoHerJobsLogAlone) {
  const std::string token = "7c1d0010-" + std::to_string(::getpid());
  const handed_job job = hand_over(
      "qrmember1", "7c1d0010",
      script_with_commands("7c1d0010", "id; echo before " + token,
                           "echo after " + token + " >&2"));
  ASSERT_TRUE(job.started) << job.output;
  ASSERT_TRUE(engine_free());
  const std::string log = log_holding("before " + token);
  ASSERT_FALSE(log.empty()) << "no job log holds the command's output";
  EXPECT_NE(log.find("uid=" + std::to_string(uid("qrmember1")) + "("), std::string::npos) << log;
  // Her ids whole: no effective id apart from the real one, no group of the service's.
  EXPECT_EQ(log.find("euid="), std::string::npos) << log;
  EXPECT_EQ(log.find("groups=0("), std::string::npos) << log;
  EXPECT_NE(log.find("after " + token), std::string::npos) << log;
  EXPECT_EQ(qr::testing::read_file(state_ + "/qrhost.log").find(token), std::string::npos);
}

}  // namespace
}  // namespace qr::host
