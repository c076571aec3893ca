#pragma once
// QrHost as a process on a private bus, for tests: a dbus-daemon of the test's own, a socket
// standing for systemd's NOTIFY_SOCKET, and the host started with its environment pointing at
// both, called with dbus-send.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/tests/temp_folder.h"
#include "service/control_interface.h"
#include "control/control_records.h"
#include "service/tests/member_groups.h"

namespace qr::host {

// A script's set on no device there is: its job starts, asks its start prompt and ends.
constexpr const char* no_device = R"(<writedevice>disk://C:\dev\null\set.qk7</writedevice>)";

// Generous: only a broken service takes this long.
constexpr int patience_ms = 60000;

struct command_result {
  int status = -1;
  std::string output;  // stdout and stderr
};

// Runs a command line through the shell (test commands only, built from fixed texts).
inline command_result run(const std::string& command) {
  command_result r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.output.append(buffer, n);
  const int status = ::pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A record as dbus-send takes it.
template <class Record>
std::string record_text(const Record& record) {
  const auto* p = reinterpret_cast<const uint8_t*>(&record);
  std::string out = "array:byte:";
  for (size_t i = 0; i < sizeof record; ++i) out += (i ? "," : "") + std::to_string(p[i]);
  return out;
}

// The bytes of the record a dbus-send call answered with (empty when it failed).
inline std::string reply_record_bytes(const command_result& r) {
  const size_t open = r.output.find('[');
  if (r.status != 0 || open == std::string::npos) return "";
  std::istringstream hex(r.output.substr(open + 1, r.output.find(']', open) - open - 1));
  std::string out, token;
  while (hex >> token) out += char(std::stoi(token, nullptr, 16));
  return out;
}

inline std::string bus_config(const std::string& socket_folder, const std::string& extra) {
  return "<busconfig><type>session</type><listen>unix:dir=" + socket_folder +
         "</listen><auth>EXTERNAL</auth>"
         "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
         "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy>" +
         extra + "</busconfig>";
}

// The system bus's rules as Debian ships them: every user may connect, nobody owns a name or
// calls a method unless a service's policy (in `policy_folder`) allows it, and replies to
// calls that were made pass.
inline std::string system_like_bus_config(const std::string& socket_folder,
                                          const std::string& policy_folder) {
  return "<busconfig><type>system</type><listen>unix:dir=" + socket_folder +
         "</listen><auth>EXTERNAL</auth>"
         "<policy context=\"default\"><allow user=\"*\"/><deny own=\"*\"/>"
         "<deny send_type=\"method_call\"/><allow send_type=\"signal\"/>"
         "<allow send_requested_reply=\"true\" send_type=\"method_return\"/>"
         "<allow send_requested_reply=\"true\" send_type=\"error\"/>"
         "<allow receive_type=\"method_call\"/><allow receive_type=\"method_return\"/>"
         "<allow receive_type=\"error\"/><allow receive_type=\"signal\"/>"
         "<allow send_destination=\"org.freedesktop.DBus\" "
         "send_interface=\"org.freedesktop.DBus\"/>"
         "<allow send_destination=\"org.freedesktop.DBus\" "
         "send_interface=\"org.freedesktop.DBus.Introspectable\"/>"
         "<allow send_destination=\"org.freedesktop.DBus\" "
         "send_interface=\"org.freedesktop.DBus.Properties\"/>"
         "</policy><includedir>" + policy_folder + "</includedir></busconfig>";
}

// A dbus-daemon of the test's own, reachable by every user: permissive, or with the system
// bus's rules and the policies of `policy_folder`.
class private_bus {
 public:
  bool start(const std::string& extra = "") { return start_with(bus_config(sockets(), extra)); }
  bool start_system_like(const std::string& policy_folder) {
    return start_with(system_like_bus_config(sockets(), policy_folder));
  }
  bool start_with(const std::string& config) {
    config_ = folder_.path() + "/bus.conf";
    std::ofstream(config_) << config;
    const command_result r =
        run("(dbus-daemon --fork --print-address=1 --print-pid=1 --config-file=" + config_ + " 2>" +
            folder_.path() + "/bus.log)");
    std::istringstream lines(r.output);
    std::getline(lines, address_);
    std::string pid;
    std::getline(lines, pid);
    pid_ = std::atoi(pid.c_str());
    return r.status == 0 && !address_.empty() && pid_ > 0;
  }
  ~private_bus() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }
  const std::string& address() const { return address_; }

 private:
  std::string sockets() {
    ::chmod(folder_.path().c_str(), 0755);
    const std::string folder = folder_.path() + "/sockets";
    ::mkdir(folder.c_str(), 0777);
    ::chmod(folder.c_str(), 0777);
    return folder;
  }

  qr::testing::temp_folder folder_;
  std::string config_, address_;
  int pid_ = 0;
};

// A datagram socket standing for systemd's NOTIFY_SOCKET.
class notify_socket {
 public:
  notify_socket() {
    path_ = folder_.path() + "/notify";
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path_.c_str());
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ~notify_socket() { ::close(fd_); }
  const std::string& path() const { return path_; }
  // The next message, or "" when none came in time.
  std::string next() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, patience_ms) != 1) return "";
    char buffer[512];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, size_t(n)) : "";
  }

 private:
  qr::testing::temp_folder folder_;
  std::string path_;
  int fd_ = -1;
};

class Host : public ::testing::Test {
 protected:
  // The bus the host is served on: permissive unless a fixture says otherwise.
  virtual bool start_bus() { return bus_.start(); }
  void SetUp() override {
    ASSERT_TRUE(start_bus());
    ::chmod(drive_.path().c_str(), 0755);
    space_ = "host-" + std::to_string(::getpid());
    ::setenv("QR_OBJECT_NAMESPACE", space_.c_str(), 1);
    home_ = drive_.make("home");
    // The service makes its folder of named objects; the test opens them there as its users do.
    objects_ = drive_.path() + "/objects";
    ::setenv("QR_SERVICE_OBJECTS", objects_.c_str(), 1);
    environment_ = {"QR_BUS_ADDRESS=" + bus_.address(), "QR_HOME=" + home_,
                    "QR_DRIVES=C=" + drive_.path(), "QR_REGISTRY_ROOT=" + registry_.path(),
                    "QR_OBJECT_NAMESPACE=" + space_, "QR_SERVICE_OBJECTS=" + objects_,
                    "NOTIFY_SOCKET=" + notify_.path()};
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::unsetenv("QR_SERVICE_OBJECTS");
  }

  // Starts QrHost and waits until it says it is ready; what it said before (the steps of its
  // start) goes to `starting_`.
  void start_host(const std::vector<std::string>& args = {}) {
    pid_ = spawn(args);
    ASSERT_GT(pid_, 0);
    starting_.clear();
    for (std::string said = notify_.next(); said != "READY=1"; said = notify_.next()) {
      ASSERT_FALSE(said.empty()) << "no READY=1 after: " << ::testing::PrintToString(starting_);
      starting_.push_back(said);
    }
  }
  pid_t spawn(const std::vector<std::string>& args, int out_fd = -1) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (groups_ && !groups_->enter()) ::_exit(126);
      for (const std::string& e : environment_) ::putenv(const_cast<char*>(e.c_str()));
      if (out_fd >= 0) {
        ::dup2(out_fd, 1);
        ::dup2(out_fd, 2);
      }
      std::vector<char*> argv{const_cast<char*>(QR_HOST_PROGRAM)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(QR_HOST_PROGRAM, argv.data());
      ::_exit(127);
    }
    return pid;
  }
  // Waits for the host to end: its exit status, or -1.
  int wait_host() {
    int status = 0;
    const pid_t ended = ::waitpid(pid_, &status, 0);
    pid_ = 0;
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // dbus-send to the control object (as `user` when given).
  command_result call(const std::string& method, const std::string& args,
                      const std::string& user = "") {
    const std::string as_user =
        user.empty() ? "" : "setpriv --reuid=" + user + " --regid=" + user + " --clear-groups ";
    return run(as_user + "dbus-send --bus=" + bus_.address() +
               " --print-reply --reply-timeout=300000 --dest=" + bus_name + " " + object_path +
               " " + control_interface + "." + method + " " + args);
  }
  static std::string bytes(size_t n) {
    std::string out = "array:byte:";
    for (size_t i = 0; i < n; ++i) out += i ? ",0" : "0";
    return out;
  }
  template <class Record>
  static std::string record_arg(const Record& record) {
    return record_text(record);
  }
  static std::string reply_bytes(const command_result& r) { return reply_record_bytes(r); }
  // Calls `method` with `record` and puts the record it answered with in its place. False
  // when the call failed or answered with another size.
  template <class Record>
  bool reply_record(const std::string& method, Record& record, const std::string& user = "") {
    const std::string data = reply_bytes(call(method, record_arg(record), user));
    if (data.size() != sizeof record) return false;
    std::memcpy(&record, data.data(), sizeof record);
    return true;
  }
  // A request to add a schedule of `kind` running `script` (a Windows path) from tomorrow.
  static _QR_SCH_REC new_schedule(int32_t kind, const char* key, const char* name,
                                  const char* script) {
    _QR_SCH_REC rec{};
    rec.action = 0;
    rec.RecType = kind;
    std::snprintf(rec.scriptpath, sizeof rec.scriptpath, "%s", script);
    std::snprintf(rec.SchName, sizeof rec.SchName, "%s", name);
    std::snprintf(rec.RecID, sizeof rec.RecID, "%s", key);
    rec.StartDate = static_cast<int32_t>(::time(nullptr)) + 86400;
    rec.TimeBetweenBackups = 1;
    rec.DayofWeek[3] = 1;
    rec.DayOfMonth = 15;
    rec.RetCode = 99;
    return rec;
  }
  // The rows of SCHEDULE.DBF as python3-dbfread reads them: "name=REC_TYPE" lines.
  std::string schedule_rows() const {
    return run("/usr/bin/python3 -c \"import dbfread; [print(r['SCH_NAME'].strip() + '=' + "
               "str(r['REC_TYPE'])) for r in dbfread.DBF('" +
               home_ + "/Data/SCHEDULE.DBF')]\"")
        .output;
  }
  // A job script in the shared folder, as the desktop program leaves one for its user: the
  // run copy "~x/<key>.xml" a JobStart names.
  std::string write_script(const std::string& key, const std::string& body, uid_t owner) {
    const std::string path = home_ + "/" + key + ".xml";
    std::ofstream(path) << script_text(body);
    EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
    EXPECT_EQ(::chmod(path.c_str(), 0600), 0);
    return path;
  }
  static std::string script_text(const std::string& body) {
    return "<?xml version=\"1.0\"?>\r\n<dataset>" + body + "</dataset>\r\n";
  }
  static bool refused_with(const command_result& r, const char* error) {
    return r.status != 0 && r.output.find(error) != std::string::npos;
  }

  private_bus bus_;
  notify_socket notify_;
  qr::testing::temp_folder drive_, registry_;
  std::string space_, home_, objects_;
  std::vector<std::string> environment_;
  std::vector<std::string> starting_;
  pid_t pid_ = 0;
  // When set, the host sees the system's groups with 65534 a member of the users' group.
  const member_groups* groups_ = nullptr;
};

}  // namespace qr::host
