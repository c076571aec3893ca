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
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "control/control_client.h"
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
// `u` with the users' group `g`, and the user's runtime folder (installed_layout.sh). The
// child's pid.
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
  if (const char* state = std::getenv("QR_INSTALLED_STATE"))
    ::setenv("XDG_RUNTIME_DIR", (std::string(state) + "/run/" + std::to_string(u)).c_str(), 1);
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

// The lines a number of a user's processes write to one pipe, one line each as its call ends.
class call_answers {
 public:
  call_answers() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) read_ = fds[0], write_ = fds[1];
  }
  ~call_answers() {
    for (const pid_t child : children_) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    ::close(read_);
    if (write_ >= 0) ::close(write_);
  }
  // Runs `call` (giving its line) in a process of `u` in the layout.
  template <class Call>
  void start(const std::string& ns, uid_t u, gid_t g, Call call) {
    const int to = write_;
    children_.push_back(child_in_layout(ns, u, g, [=] {
      const std::string line = call().substr(0, 200) + "\n";
      (void)!::write(to, line.data(), line.size());
    }));
  }
  // The lines come so far, without waiting.
  std::vector<std::string> so_far() {
    pollfd p{read_, POLLIN, 0};
    while (::poll(&p, 1, 0) == 1) {
      char buffer[4096];
      const ssize_t n = ::read(read_, buffer, sizeof buffer);
      if (n <= 0) break;
      pending_.append(buffer, size_t(n));
    }
    std::vector<std::string> lines;
    std::istringstream in(pending_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Waits for `count` lines (a hang guard of two minutes): false when they did not come.
  bool wait_for(size_t count) {
    for (int polls = 0; polls < 1200 && so_far().size() < count; ++polls) {
      pollfd p{read_, POLLIN, 0};
      ::poll(&p, 1, 100);
    }
    return so_far().size() >= count;
  }

 private:
  int read_ = -1, write_ = -1;
  std::string pending_;
  std::vector<pid_t> children_;
};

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
    // The service goes back to the environment it had before the test, and one that a test
    // stopped, or that what a test tried held (before its mend), is started again, so that the
    // tests after this one find it answering.
    if (!kept_environment_.empty())
      std::ofstream(state_ + "/service-environment", std::ios::trunc) << kept_environment_;
    if (restart_at_end_ || !kept_environment_.empty()) {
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
  // dbus-send to the control object as `user` (its event interface's methods on `interface`).
  command_result call(const std::string& method, const std::string& args,
                      const std::string& user,
                      const std::string& interface = control_interface) {
    return as(user, "dbus-send --bus=" + env_["QR_BUS_ADDRESS"] +
                        " --print-reply --reply-timeout=60000 --dest=" + bus_name + " " +
                        object_path + " " + interface + "." + method + " " + args);
  }
  // What JobStartWithScript answered a user's process.
  struct handed_job {
    bool started = false;
    std::string output;  // the service's message when it refused
    std::string key;     // the job's key, as the service chose it
  };
  // `user`'s job, handed to the service as the desktop hands it: the script's bytes in an
  // unnamed file of the user's process, passed over the bus (JobStartWithScript), asking for
  // `key` (the service gives it when nothing holds it). "root" for root.
  handed_job hand_over(const std::string& user, const std::string& key, const std::string& script,
                       const char* activity = "backup") {
    const bool root = user == "root";
    const std::string address = env_["QR_BUS_ADDRESS"];
    const std::string told = answer_in_layout(
        env_["QR_INSTALLED_NAMESPACE"], root ? 0 : uid(user), root ? 0 : users_gid(), [&] {
          const int bytes = ::memfd_create("job script", MFD_CLOEXEC);
          (void)!::write(bytes, script.data(), script.size());
          control::client service;
          _QR_JOBINFO info{};
          std::snprintf(info.activity, sizeof info.activity, "%s", activity);
          if (!key.empty()) std::snprintf(info.xmlfile, sizeof info.xmlfile, "~x/%s.xml", key.c_str());
          const bool started = service.connect(address) &&
                               service.JobStartWithScript(info, bytes) == control::s_ok;
          return std::string(started ? "1" : "0") +
                 std::string(info.cjobid, ::strnlen(info.cjobid, 9)) + "\n" + service.last_error();
        });
    handed_job job;
    const size_t line = told.find('\n');
    if (told.empty() || line == std::string::npos) {
      job.output = "the user's process gave no answer";
      return job;
    }
    job.started = told[0] == '1';
    job.key = told.substr(1, line - 1);
    job.output = told.substr(line + 1);
    return job;
  }
  // A schedule of `script` named `name` under `key`, as `user` registers it: a weekly one due
  // tomorrow, or a one-time one due now (queued at once, and run under its own key). With
  // `action` 2 the same record deletes it; with `overwrite` 1 each run replaces the last set.
  command_result register_schedule(const std::string& key, const std::string& name,
                                   const std::string& script, const std::string& user,
                                   bool due_now, int32_t action = 0, int32_t overwrite = 0) {
    _QR_SCH_REC rec{};
    rec.RecType = due_now ? 0 : 2;
    std::snprintf(rec.scriptpath, sizeof rec.scriptpath, "%s", on_c(script).c_str());
    std::snprintf(rec.SchName, sizeof rec.SchName, "%s", name.c_str());
    std::snprintf(rec.RecID, sizeof rec.RecID, "%s", key.c_str());
    rec.StartDate = static_cast<int32_t>(::time(nullptr)) + (due_now ? 0 : 86400);
    rec.TimeBetweenBackups = 1;
    rec.DayOfMonth = 15;
    rec.RetCode = 99;
    rec.action = action;
    rec.bOverwrite = overwrite;
    return call("SchUpdate", record_text(rec), user);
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
  // Whether `user` reads the first bytes of every file of `paths` (separated by spaces).
  bool reads(const std::string& user, const std::string& paths) {
    return as(user, "head -c 16 " + paths).status == 0;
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
    std::vector<std::string> lines{"QR_SCSI_DEVICES=0:3:0=emu:" + drive,
                                   "QR_SCSI_SYSFS=" + work_ + "/sysfs"};
    std::vector<std::string> all = lines;
    all.insert(all.end(), extra.begin(), extra.end());
    restart_service_with(all);
    return lines;
  }
  // Starts the service again with the environment's NAME=VALUE `lines` (each in place of a
  // line of the same name, else added); the test's end starts it again as it was.
  void restart_service_with(const std::vector<std::string>& lines) {
    const std::string environment = state_ + "/service-environment";
    if (kept_environment_.empty()) kept_environment_ = qr::testing::read_file(environment);
    std::vector<std::string> now;
    std::istringstream kept(qr::testing::read_file(environment));
    for (std::string line; std::getline(kept, line);) {
      const size_t is = line.find('=');
      if (is == std::string::npos) continue;
      const std::string name = line.substr(0, is + 1);
      bool replaced = false;
      for (const std::string& added : lines) replaced = replaced || added.rfind(name, 0) == 0;
      if (!replaced) now.push_back(line);
    }
    now.insert(now.end(), lines.begin(), lines.end());
    std::ofstream out(environment, std::ios::trunc);
    for (const std::string& line : now) out << line << "\n";
    out.close();
    const command_result restarted = layout("restart " + state_);
    EXPECT_EQ(restarted.status, 0) << restarted.output;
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
  // Starts a member's (or root's) backup to a set of the work folder, asking for `key`, and
  // waits for its end. The job's key (`key` when nothing held it).
  std::string run_backup(const std::string& key, const std::string& user) {
    const handed_job job =
        hand_over(user, key, backup_script(on_c(work_ + "/sets/" + key + ".qk7")));
    EXPECT_TRUE(job.started) << job.output;
    EXPECT_TRUE(engine_free());
    return job.key;
  }
  // Runs `user`'s backup under `key` (asserting it kept the key) and gives the name of the log
  // it made, "" when it made none.
  std::string backup_with_log(const std::string& key, const std::string& user) {
    const auto job_logs = [&] {
      std::set<std::string> names;
      for (const auto& entry : fsys::directory_iterator(home_ + "/logs"))
        if (entry.path().extension() == ".txt") names.insert(entry.path().filename().string());
      return names;
    };
    const std::set<std::string> before = job_logs();
    EXPECT_EQ(run_backup(key, user), key);
    for (const std::string& name : job_logs())
      if (!before.count(name)) return name;
    return "";
  }
  // Whether `user` can make a file at `path` (an attack: it should fail).
  bool makes(const std::string& user, const std::string& path) {
    return as(user, "touch " + path).status == 0;
  }

  std::map<std::string, std::string> env_;
  std::string state_, home_, work_;
  int files_ = 0;
  std::string kept_environment_;  // the service's environment before add_tape_drive
  // The test stopped the service: TearDown starts it again.
  bool restart_at_end_ = false;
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
  // The message numbers the sink was asked since the last look, without waiting.
  std::vector<int32_t> asked_so_far() {
    std::vector<int32_t> asked;
    pollfd p{read_, POLLIN, 0};
    for (int32_t id = 0; ::poll(&p, 1, 0) == 1 && ::read(read_, &id, sizeof id) == sizeof id;)
      asked.push_back(id);
    return asked;
  }
  // Waits up to `wait_ms` for the sink to be asked `message`; false when it was not.
  bool asked(int32_t message, int wait_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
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
