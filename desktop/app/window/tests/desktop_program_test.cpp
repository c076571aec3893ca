// quorkeeper under the harness, as a user starts it: it starts the user's tray when none
// runs, waits for it and shows its frame; a second start shows message 200; with no service
// it shows message 506 and no frame.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "control/desktop_objects.h"
#include "desktop/harness/gui_probe.h"
#include "platform/sync/event.h"
#include "platform/sync/semaphore.h"
#include "platform/sync/user_object_name.h"

namespace qr::desktop {
namespace {

using std::chrono::milliseconds;
namespace fsys = std::filesystem;

const std::string frame_title = "^Quorkeeper - New Backup Job$";
const std::string box_title = "^Quorkeeper$";

// Starts `program` with the test's environment and `extra` ("NAME=value") on top.
pid_t start(const char* program, const std::vector<std::string>& extra = {}) {
  const pid_t child = ::fork();
  if (child == 0) {
    for (const std::string& e : extra) ::putenv(const_cast<char*>(e.c_str()));
    char* argv[] = {const_cast<char*>(program), nullptr};
    ::execv(program, argv);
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
// (it is then ended).
int wait_end(pid_t child, milliseconds patience = milliseconds(30000)) {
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

// The pids of the running copies of the build's tray program (the one the desktop starts).
std::vector<pid_t> trays() {
  std::vector<pid_t> found;
  for (const auto& entry : fsys::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline");
    std::string argv0;
    std::getline(in, argv0, '\0');
    if (argv0 == QR_MONITOR_PROGRAM) found.push_back(pid_t(std::stoi(name)));
  }
  return found;
}

bool tray_ready() {
  sync::event e;
  return e.open(sync::per_user_name(control::ctrl_init_event_name)) == sync::status::ok;
}

using gui_test::wait_until;

void end_trays() {
  for (pid_t tray : trays()) ::kill(tray, SIGTERM);
  wait_until([] { return trays().empty(); }, milliseconds(10000));
}

class DesktopProgram : public ::testing::Test {
 protected:
  void SetUp() override { end_trays(); }
  void TearDown() override { end_trays(); }
};

TEST_F(DesktopProgram, StartsTheTrayShowsItsFrameAndASecondStartShowsMessage200) {
  ASSERT_TRUE(trays().empty());
  running_program first(start(QR_DESKTOP_PROGRAM));
  const pid_t desktop = first.pid();
  // The sanitizer build starts two programs here; give them time on a loaded machine.
  ASSERT_FALSE(gui_test::find_windows(frame_title, milliseconds(80000)).empty()) << "no frame";
  EXPECT_EQ(trays().size(), 1u) << "the desktop starts the user's tray";
  EXPECT_TRUE(tray_ready());

  running_program second(start(QR_DESKTOP_PROGRAM));
  ASSERT_TRUE(gui_test::answer_message_box(box_title, "Return"));
  EXPECT_NE(wait_end(second.pid()), -1);
  second.ended();
  EXPECT_EQ(::kill(desktop, 0), 0) << "the first desktop keeps running";
  EXPECT_EQ(gui_test::find_windows(frame_title, milliseconds(0)).size(), 1u);

  ::kill(desktop, SIGTERM);
  EXPECT_EQ(wait_end(desktop), 0);  // in a sanitizer build: no leak of ours
  first.ended();
  EXPECT_FALSE(trays().empty()) << "the tray outlives the desktop";
}

TEST_F(DesktopProgram, WithoutTheServiceShowsMessage506AndNoFrame) {
  // A bus of its own where no service runs, and objects of their own.
  const fsys::path state = fsys::path(std::getenv("QR_HARNESS_STATE")) / "no-service";
  fsys::remove_all(state);
  fsys::create_directories(state / "bus");
  std::ofstream(state / "bus.conf")
      << "<busconfig><type>session</type><listen>unix:dir=" << (state / "bus").string()
      << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
         "<allow own=\"*\"/><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
         "</policy></busconfig>";
  std::istringstream bus(gui_test::output_of(
      {"dbus-daemon", "--fork", "--print-address=1", "--print-pid=1",
       "--config-file=" + (state / "bus.conf").string()}));
  std::string address, bus_pid;
  std::getline(bus, address);
  std::getline(bus, bus_pid);
  ASSERT_FALSE(address.empty());
  running_program bus_daemon(pid_t(std::stoi(bus_pid)));

  const std::string env_bus = "QR_BUS_ADDRESS=" + address;
  const std::string env_space =
      "QR_OBJECT_NAMESPACE=" + std::string(std::getenv("QR_OBJECT_NAMESPACE")) + "-none";
  running_program desktop(start(QR_DESKTOP_PROGRAM, {env_bus, env_space}));
  // The tray it started cannot reach the service and says so; once it has gone, the desktop
  // stops waiting.
  ASSERT_TRUE(
      gui_test::answer_message_box("^Quorkeeper Service$", "Return", milliseconds(60000)));
  const auto boxes = gui_test::find_windows(box_title);
  ASSERT_FALSE(boxes.empty()) << "message 506";
  EXPECT_TRUE(gui_test::find_windows("^Quorkeeper - ", milliseconds(0)).empty());
  ASSERT_TRUE(gui_test::answer_message_box(box_title, "Return"));
  EXPECT_NE(wait_end(desktop.pid()), -1);
  desktop.ended();
  EXPECT_TRUE(gui_test::find_windows(frame_title, milliseconds(0)).empty());
}

}  // namespace
}  // namespace qr::desktop
