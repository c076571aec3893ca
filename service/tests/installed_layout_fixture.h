#pragma once
// The installed layout as the tests of several files use it: its environment, the service's
// bus calls as a user, member processes in the layout's namespace and a member's prompt sink
// (installed_layout.sh makes the world; its head says how).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "control/control_records.h"
#include "engine/engine_codes.h"
#include "platform/registry/saved_keys.h"
#include "platform/registry/tests/temp_folder.h"
#include "service/tests/host_fixture.h"
#include "service/tests/sink_client.h"

namespace qr::host {

namespace fsys = std::filesystem;

// What installed_layout.sh start wrote into env.sh.
inline std::map<std::string, std::string> layout_environment() {
  std::map<std::string, std::string> values;
  const char* state = std::getenv("QR_INSTALLED_STATE");
  std::ifstream in(std::string(state ? state : "") + "/env.sh");
  for (std::string line; std::getline(in, line);) {
    const size_t is = line.find('=');
    if (line.rfind("export ", 0) != 0 || is == std::string::npos) continue;
    std::string value = line.substr(is + 1);
    if (value.size() >= 2 && value.front() == '\'') value = value.substr(1, value.size() - 2);
    values[line.substr(7, is - 7)] = value;
  }
  return values;
}

// A Windows path of a host path on C: (the service's drive map has C: at "/").
inline std::string on_c(std::string host) {
  for (char& c : host)
    if (c == '/') c = '\\';
  return "C:" + host;
}

// Runs `serve` in a child process that entered the layout's mount namespace (`ns`) as the user
// `u` with the users' group `g`. The child's pid.
template <class Serve>
pid_t child_in_layout(const std::string& ns, uid_t u, gid_t g, Serve serve) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // A test ended by its time limit runs no destructor: the child goes with it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  const int fd = ::open(ns.c_str(), O_RDONLY | O_CLOEXEC);
  const gid_t groups[] = {g};
  if (fd < 0 || ::setns(fd, CLONE_NEWNS) != 0 || ::setgroups(1, groups) != 0 ||
      ::setresgid(g, g, g) != 0 || ::setresuid(u, u, u) != 0)
    ::_exit(126);
  serve();
  ::_exit(0);
}

// Runs `answer` (a callable giving a text) in a child process of the layout as `u` with the
// users' group `g`, and gives back that text; empty when the child gave none.
template <class Answer>
std::string answer_in_layout(const std::string& ns, uid_t u, gid_t g, Answer answer) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return "";
  const pid_t child = child_in_layout(ns, u, g, [&] {
    const std::string told = answer();
    (void)!::write(fds[1], told.data(), told.size());
  });
  ::close(fds[1]);
  std::string told;
  char buffer[1024];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) told.append(buffer, size_t(n));
  ::close(fds[0]);
  ::waitpid(child, nullptr, 0);
  return told;
}

class InstalledLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the installed layout is made and run as root";
    env_ = layout_environment();
    ASSERT_FALSE(env_["QR_HOST_PID"].empty()) << "installed_layout.sh start has not run";
    state_ = env_["QR_INSTALLED_STATE"];
    home_ = env_["QR_HOME"];
    work_ = state_ + "/work-" + std::to_string(::getpid());
    fsys::create_directories(work_ + "/sets");
    fsys::create_directories(work_ + "/src");
    ::chmod(work_.c_str(), 0755);
    ::chmod((work_ + "/sets").c_str(), 0777);
    ::chmod((work_ + "/src").c_str(), 0755);
    std::ofstream(work_ + "/src/a.txt") << std::string(3000, 'a');
    ::chmod((work_ + "/src/a.txt").c_str(), 0644);
  }
  void TearDown() override {
    if (!kept_environment_.empty()) {
      // The service goes back to the environment it had before the test.
      std::ofstream(state_ + "/service-environment", std::ios::trunc) << kept_environment_;
      const command_result r = layout("restart " + state_);
      EXPECT_EQ(r.status, 0) << r.output;
    }
    std::error_code ignored;
    if (!work_.empty()) fsys::remove_all(work_, ignored);
  }

  uid_t uid(const std::string& user) { return uid_t(std::stoul(env_["QR_UID_" + user])); }
  gid_t users_gid() { return gid_t(std::stoul(env_["QR_GID_quorkeeper"])); }
  pid_t host_pid() { return pid_t(std::stol(layout_environment()["QR_HOST_PID"])); }

  // The layout script (restart, as).
  command_result layout(const std::string& args) {
    return run(std::string(QR_INSTALLED_LAYOUT) + " " + args);
  }
  // A command in the layout as `user` ("root" for root).
  command_result as(const std::string& user, const std::string& command) {
    if (user == "root") return run(command);
    return layout("as " + state_ + " " + user + " sh -c '" + command + "'");
  }
  // dbus-send to the control object as `user`.
  command_result call(const std::string& method, const std::string& args,
                      const std::string& user) {
    return as(user, "dbus-send --bus=" + env_["QR_BUS_ADDRESS"] +
                        " --print-reply --reply-timeout=60000 --dest=" + bus_name + " " +
                        object_path + " " + control_interface + "." + method + " " + args);
  }
  command_result start_job(const std::string& key, const std::string& user) {
    _QR_JOBINFO info{};
    std::strcpy(info.activity, "backup");
    std::snprintf(info.xmlfile, sizeof info.xmlfile, "~x/%s.xml", key.c_str());
    return call("JobStart", record_text(info), user);
  }
  bool job_running() {
    _QR_STATUS status{};
    const std::string data =
        reply_record_bytes(call("GetStatus", record_text(status), "root"));
    if (data.size() != sizeof status) return true;
    std::memcpy(&status, data.data(), sizeof status);
    return status.JobInProgress != 0;
  }
  // Waits until no job runs (a hang guard of two minutes).
  bool engine_free() {
    for (int i = 0; i < 1200; ++i) {
      if (!job_running()) return true;
      ::usleep(100000);
    }
    return false;
  }
  // A file written by `user` (with its own umask), as a client leaves it.
  void write_as(const std::string& user, const std::string& path, const std::string& text,
                const char* mode) {
    const std::string source = work_ + "/text-" + std::to_string(++files_);
    std::ofstream(source) << text;
    ::chmod(source.c_str(), 0644);
    const command_result r =
        as(user, "cat " + source + " > " + path + " && chmod " + mode + " " + path);
    ASSERT_EQ(r.status, 0) << r.output;
  }
  // Starts the service again with an emulated tape drive at 0:3:0 (so that GetDevices reads
  // the drive tables) and the environment's `extra` lines; the test's end starts it again as it
  // was. The drive's settings, for a member's process that scans the same bus.
  std::vector<std::string> add_tape_drive(const std::vector<std::string>& extra = {}) {
    const std::string drive = work_ + "/tape";
    fsys::create_directories(drive);
    fsys::create_directories(work_ + "/sysfs");
    std::ofstream(drive + "/device.ini") << "type=tape\nvendor=QUORLITH\nproduct=Tape\n";
    const std::string environment = state_ + "/service-environment";
    if (kept_environment_.empty()) kept_environment_ = qr::testing::read_file(environment);
    std::vector<std::string> lines{"QR_SCSI_DEVICES=0:3:0=emu:" + drive,
                                   "QR_SCSI_SYSFS=" + work_ + "/sysfs"};
    std::ofstream out(environment, std::ios::app);
    for (const std::string& line : lines) out << line << "\n";
    for (const std::string& line : extra) out << line << "\n";
    out.close();
    const command_result restarted = layout("restart " + state_);
    EXPECT_EQ(restarted.status, 0) << restarted.output;
    return lines;
  }
  // GetDevices as `user`, the list rebuilt (as the device view's Refresh asks); the record, or
  // empty when no answer came within the call's reply time.
  std::string devices_rebuilt(const std::string& user) {
    _QR_DEVICES devices{};
    std::snprintf(devices.name[engine::device_command_entry], sizeof devices.name[0], "%s",
                  engine::device_command_rebuild);
    return reply_record_bytes(call("GetDevices", record_text(devices), user));
  }
  // A backup job script of the work folder's files to the set `name`.
  std::string backup_script(const std::string& set_path) {
    return "<?xml version=\"1.0\"?>\r\n<dataset><bkpscript operation=\"backup\" name=\"set\"/>"
           "<writedevice>disk://" + set_path + "</writedevice><inclusions><path><s>" +
           on_c(work_) + "<s checked=\"1\">src</s></s></path></inclusions></dataset>\r\n";
  }
  // Starts a member's (or root's) backup to a set of the work folder, and waits for its end.
  void run_backup(const std::string& key, const std::string& user) {
    write_as(user, home_ + "/" + key + ".xml",
             backup_script(on_c(work_ + "/sets/" + key + ".qk7")), "600");
    const command_result r = start_job(key, user);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(engine_free());
  }

  std::map<std::string, std::string> env_;
  std::string state_, home_, work_;
  int files_ = 0;
  std::string kept_environment_;  // the service's environment before add_tape_drive
};

// A member's prompt sink in a process of the member's own: each message number it is asked
// comes down a pipe (-1 once it is advised). A silent sink answers nothing.
class member_sink {
 public:
  member_sink(const std::string& ns, uid_t u, gid_t g, bool silent, const std::string& address) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    read_ = fds[0];
    const int write_end = fds[1];
    child_ = child_in_layout(ns, u, g, [=] {
      sink_client sink;
      sink.silent = silent;
      sink.while_asked = [&] {
        const int32_t id = sink.last_message.load();
        (void)!::write(write_end, &id, sizeof id);
      };
      if (!sink.connect(address) || !sink.advise()) return;
      const int32_t ready = -1;
      (void)!::write(write_end, &ready, sizeof ready);
      sink.serve();
      for (;;) ::pause();
    });
    ::close(write_end);
  }
  ~member_sink() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    if (read_ >= 0) ::close(read_);
  }
  // Waits up to `patience_ms` for the sink to be asked `message`; false when it was not.
  bool asked(int32_t message, int patience_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      pollfd p{read_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) != 1) return false;
      int32_t id = 0;
      if (::read(read_, &id, sizeof id) != sizeof id) return false;
      if (id == message) return true;
    }
  }

 private:
  pid_t child_ = -1;
  int read_ = -1;
};

}  // namespace qr::host
