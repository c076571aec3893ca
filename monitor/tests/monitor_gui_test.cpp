// QrMonitor under the harness (Xvfb, trayer, private bus, real QrHost): one tray per user,
// its icon under the tray host, its readiness event, the prompts the service sends to its
// sink answered with the button pressed (and the safe button when a box is closed), the
// menu's items following the service's state, and RegServer/UnregServer.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <wx/menu.h>
#include <wx/statbmp.h>
#include <wx/toplevel.h>

#include <systemd/sd-bus.h>

#include "control/bus_names.h"
#include "control/control_client.h"
#include "desktop/harness/gui_probe.h"
#include "desktop/harness/wx_session.h"
#include "monitor/about_dialog.h"
#include "monitor/engine_connection.h"
#include "monitor/message_box.h"
#include "monitor/monitor_texts.h"
#include "monitor/registration.h"
#include "monitor/tests/tray_over_service.h"
#include "monitor/tray_icon.h"
#include "monitor/tray_menu.h"
#include "platform/registry/reg_key.h"
#include "platform/fs/drive_settings.h"
#include "platform/sync/event.h"
#include "platform/sync/user_object_name.h"

namespace qr::monitor {
namespace {

using std::chrono::milliseconds;
namespace fs = std::filesystem;

using gui_test::output_of;

pid_t start_monitor(const std::vector<std::string>& args = {}) {
  const pid_t program = ::fork();
  if (program == 0) {
    std::vector<char*> argv{const_cast<char*>(QR_MONITOR_PROGRAM)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(QR_MONITOR_PROGRAM, argv.data());
    ::_exit(127);
  }
  return program;
}

using gui_test::wait_until;

// Ends the tray with SIGTERM (a logout) or `signal`; its exit status, or -1 when it did not
// end by itself (it is then killed) or ended by a signal.
int end_monitor(pid_t program, int signal = SIGTERM) {
  ::kill(program, signal);
  int status = -1;
  if (!wait_until([&] { return ::waitpid(program, &status, WNOHANG) == program; },
                  gui_test::event_patience)) {
    ::kill(program, SIGKILL);
    ::waitpid(program, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The windows of process `pid` that are mapped and have no title: a menu's window.
size_t untitled_windows_of(pid_t pid) {
  size_t untitled = 0;
  std::istringstream ids(
      output_of({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid), ""}));
  for (std::string id; std::getline(ids, id);)
    if (output_of({"xdotool", "getwindowname", id}) == "\n") ++untitled;
  return untitled;
}

// For a failure's message: the windows of process `pid` (mapped or not) with their titles,
// and where its main thread waits.
std::string what_the_tray_shows(pid_t pid) {
  std::string text = "windows of " + std::to_string(pid) + ":\n";
  std::istringstream ids(output_of({"xdotool", "search", "--pid", std::to_string(pid), ""}));
  for (std::string id; std::getline(ids, id);)
    text += "  " + id + " \"" + output_of({"xdotool", "getwindowname", id}) + "\"\n";
  std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
  std::string waits;
  std::getline(wchan, waits);
  return text + "main thread waits in: " + waits;
}

// Whether a window titled `title` of process `pid` shows.
bool shows_window_of(pid_t pid, const std::string& title) {
  for (const unsigned long id : gui_test::find_windows(title, milliseconds(0)))
    if (output_of({"xdotool", "getwindowpid", std::to_string(id)}) == std::to_string(pid) + "\n")
      return true;
  return false;
}

const std::string box_title = std::string("^") + app_title + "$";

bool ctrl_init_exists() {
  sync::event e;
  return e.open(sync::per_user_name(ctrl_init_event_name)) == sync::status::ok;
}

// The bus name of the connection that process `pid` holds.
std::string bus_name_of(pid_t pid) {
  const std::string address = std::getenv("QR_BUS_ADDRESS");
  const std::string names =
      output_of({"busctl", "--address=" + address, "list", "--no-legend", "--unique"});
  std::istringstream lines(names);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, owner_pid;
    fields >> name >> owner_pid;
    if (owner_pid == std::to_string(pid)) return name;
  }
  return {};
}

// Sends CommandMsg to the tray's sink as the service would, returning gdbus's reply.
std::future<std::string> send_prompt(const std::string& tray, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"gdbus", "call", "--address", std::getenv("QR_BUS_ADDRESS"),
                                "--dest", tray, "--object-path", sink_path, "--timeout", "60",
                                "--method", "org.quorlith.Quorkeeper._IQrCtrlEvents.CommandMsg"};
  argv.insert(argv.end(), args.begin(), args.end());
  return std::async(std::launch::async, [argv] { return output_of(argv); });
}

// Opens the newest tray icon's menu with the right button and takes the item of mnemonic
// `key`; true once a window titled `window` shows that was not there before.
bool choose_from_menu(const std::string& key, const std::string& window) {
  const auto icons = gui_test::tray_icons();
  if (icons.empty()) return false;
  const auto before = gui_test::find_windows(window, milliseconds(0));
  output_of({"xdotool", "mousemove", "--window", std::to_string(icons.back()), "4", "4",
             "click", "3"});
  // The menu grabs the keyboard once it shows; the key goes to it.
  return wait_until(
      [&] {
        output_of({"xdotool", "key", key});
        for (const unsigned long id : gui_test::find_windows(window, milliseconds(500)))
          if (std::find(before.begin(), before.end(), id) == before.end()) return true;
        return false;
      },
      gui_test::event_patience);
}

class Tray : public ::testing::Test {
 protected:
  void SetUp() override {
    icons_before_ = gui_test::tray_icons().size();
    tray_ = start_monitor({"/Quiet"});
    ASSERT_GT(tray_, 0);
    ASSERT_TRUE(gui_test::wait_for_tray_icons(icons_before_, gui_test::event_patience));
  }
  void TearDown() override {
    if (tray_ > 0) {
      EXPECT_EQ(end_monitor(tray_), 0);  // in a sanitizer build: no leak of ours
    }
  }
  size_t icons_before_ = 0;
  pid_t tray_ = -1;
};

TEST_F(Tray, IconDocksReadinessShowsAndASecondStartShowsMessage200) {
  EXPECT_TRUE(ctrl_init_exists());
  const pid_t second = start_monitor();
  ASSERT_TRUE(gui_test::answer_message_box(std::string("^") + app_title + "$", "Return"));
  int status = -1;
  ASSERT_EQ(::waitpid(second, &status, 0), second);
  EXPECT_EQ(::kill(tray_, 0), 0) << "the first tray keeps running";
  EXPECT_GT(gui_test::tray_icons().size(), icons_before_);
  EXPECT_EQ(end_monitor(tray_), 0);
  tray_ = -1;
  EXPECT_FALSE(ctrl_init_exists());
  EXPECT_EQ(gui_test::tray_icons().size(), icons_before_);
}

TEST_F(Tray, PromptsSentToTheSinkAreAnsweredWithTheButtonAndClosedBoxesWithTheSafeOne) {
  const std::string tray = bus_name_of(tray_);
  ASSERT_FALSE(tray.empty());
  const struct {
    const char* code;
    const char* key;  // empty: the prompt shows no box
    const char* reply;
  } cases[] = {
      // Code 5 opens the progress window, which reports on the running job; it is tried with
      // a real job among the progress window's tests.
      {"3", "", "(0,)"},            {"10", "", "(0,)"},           {"99", "", "(0,)"},           {"2", "Return", "(1,)"},      {"2", "Escape", "(2,)"},
      {"4", "alt+y", "(6,)"},       {"4", "Escape", "(7,)"},      {"7", "Escape", "(2,)"},
      {"8", "Escape", "(1,)"},      {"29", "alt+r", "(4,)"},      {"33", "alt+i", "(5,)"},
      {"33", "Escape", "(3,)"},     {"36", "Escape", "(3,)"},     {"42", "alt+a", "(3,)"},
      {"34", "alt+n", "(7,)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.key);
    auto reply = send_prompt(tray, {c.code, "%s%n media", "%d", ""});
    if (*c.key) {
      ASSERT_TRUE(gui_test::answer_message_box(box_title, c.key));
    }
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(reply.get(), std::string(c.reply) + "\n");
    // The answered box goes before the next prompt comes.
    EXPECT_TRUE(
        wait_until([] { return gui_test::find_windows(box_title, milliseconds(0)).empty(); },
                   gui_test::event_patience));
  }
  // Three arguments are refused by the sink's signature; no box opens.
  auto refused = send_prompt(tray, {"2", "a", "b"});
  EXPECT_EQ(refused.get(), "");
}

// The About box: one at a time, whatever the number of times it is asked for; OK closes it.
TEST_F(Tray, AboutShowsOneBoxThatOkCloses) {
  const std::string about = std::string("^About ") + app_title + "$";
  ASSERT_TRUE(choose_from_menu("a", about));
  ASSERT_TRUE(choose_from_menu("a", about));
  EXPECT_TRUE(wait_until([&] { return gui_test::find_windows(about, milliseconds(0)).size() == 1; },
                         gui_test::event_patience));
  ASSERT_TRUE(gui_test::answer_message_box(about, "Return"));
  EXPECT_TRUE(wait_until([&] { return gui_test::find_windows(about, milliseconds(0)).empty(); },
                         gui_test::event_patience));
}

// A tray that finds no service shows the box that says so; asked to end then (as a session
// that closes does), it ends with its box still up and gives the end no status of a crash.
TEST(TrayWithoutService, EndsOnSigtermWhileItsCannotConnectBoxIsUp) {
  // The objects of a service that is not there: a namespace nobody serves.
  const std::string space = "no-service-" + std::to_string(::getpid());
  const pid_t tray = ::fork();
  if (tray == 0) {
    ::setenv("QR_OBJECT_NAMESPACE", space.c_str(), 1);
    ::execl(QR_MONITOR_PROGRAM, QR_MONITOR_PROGRAM, "/Quiet", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(tray, 0);
  // The tray looks for the service for about a minute before it says it cannot connect.
  bool gone = false;
  const bool boxed = wait_until(
      [&] {
        for (const unsigned long id : gui_test::find_windows(box_title, milliseconds(0)))
          if (output_of({"xdotool", "getwindowpid", std::to_string(id)}) ==
              std::to_string(tray) + "\n")
            return true;
        return gone = ::waitpid(tray, nullptr, WNOHANG) == tray;  // no box will come
      },
      milliseconds(180000));
  ASSERT_FALSE(gone) << "the tray ended before it said it cannot connect";
  EXPECT_TRUE(boxed) << "the tray's box that the service cannot be reached";
  ::kill(tray, SIGTERM);
  int status = -1;
  const bool ended =
      wait_until([&] { return ::waitpid(tray, &status, WNOHANG) == tray; }, milliseconds(60000));
  if (!ended) {
    ::kill(tray, SIGKILL);
    ::waitpid(tray, &status, 0);
  }
  ASSERT_TRUE(ended) << "the tray ignored SIGTERM";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Starts a backup job as the desktop program does: its run copy "<key>.xml" in the program
// folder (`body`: what the dataset holds), then JobStart. The service's result.
control::hresult start_backup_job(control::client& client, const std::string& key,
                                  const std::string& body) {
  const fs::path script = fs::path(std::getenv("QR_HOME")) / (key + ".xml");
  std::ofstream(script) << "<?xml version=\"1.0\"?>\r\n<dataset>" << body << "</dataset>\r\n";
  fs::permissions(script, fs::perms::owner_read | fs::perms::owner_write);
  _QR_JOBINFO job{};
  std::snprintf(job.activity, sizeof job.activity, "backup");
  std::snprintf(job.xmlfile, sizeof job.xmlfile, "~x/%s.xml", key.c_str());
  return client.JobStart(job);
}

// A backup to the harness's removable drive R:, which holds no medium: the service asks the
// job's owner (this user, whose tray runs) for the disk. Cancel ends the job aborted, with no
// row in JobsTable.dbf; Retry after the medium has gone in completes it and records it.
class TrayJobs : public Tray {
 protected:
  void SetUp() override {
    Tray::SetUp();
    ASSERT_TRUE(client_.connect());
    const fs::path state = std::getenv("QR_HARNESS_STATE");
    fs::create_directories(state / "drives/monitor-src");
    std::ofstream(state / "drives/monitor-src/a.txt") << std::string(5000, 'a');
  }
  // Starts the backup of job `key` and waits until the tray shows its prompt.
  void start_backup(const std::string& key) {
    ASSERT_EQ(start_backup_job(client_, key,
                               "<bkpscript operation=\"backup\" name=\"Usb\"/>"
                               "<writedevice>disk://R:\\usb.qk7</writedevice><inclusions><path>"
                               "<s>C:<s checked=\"1\">monitor-src</s></s></path></inclusions>"),
              control::s_ok);
    ASSERT_FALSE(gui_test::find_windows(box_title).empty()) << "no prompt at the tray";
  }
  // Waits for the job's end and gives its outcome and its JobsTable.dbf row's status.
  std::pair<int, std::string> outcome_of(const std::string& key) {
    EXPECT_TRUE(wait_until(
        [&] {
          _QR_STATUS status{};
          return client_.GetStatus(status) == control::s_ok && status.JobInProgress == 0;
        },
        milliseconds(60000)));
    _QR_JOBSTATUS status{};
    EXPECT_EQ(client_.JobGetStatus(status), control::s_ok);
    std::string row = "no row";
    const fs::path table = fs::path(std::getenv("QR_HOME")) / "Data/JobsTable.dbf";
    for (const std::string& r : gui_test::table_rows(table, {"REC_ID", "STATUS_IND"}))
      if (r.rfind(key + "|", 0) == 0) row = r.substr(key.size() + 1);
    return {status.jobComplete, row};
  }
  control::client client_;
};

TEST_F(TrayJobs, ARemovableDiskPromptIsAnsweredAtTheTray) {
  const fs::path set = fs::path(std::getenv("QR_HARNESS_STATE")) / "drives/usb/usb.qk7";
  start_backup("6d400001");
  ASSERT_TRUE(gui_test::answer_message_box(box_title, "alt+c"));
  // Aborted, and nothing in the catalogue: no set was written.
  EXPECT_EQ(outcome_of("6d400001"), std::make_pair(4, std::string("no row")));
  EXPECT_FALSE(fs::exists(set));
  // The progress window's end box bears the tray's caption too: it goes before the next
  // job's prompt is looked for.
  ASSERT_TRUE(gui_test::answer_message_box(box_title, "Return"));
  ASSERT_TRUE(wait_until(
      [] { return gui_test::find_windows(box_title, milliseconds(0)).empty(); },
      milliseconds(60000)));

  start_backup("6d400002");
  // The disk goes in, as whatever watches the drive tells the drive map.
  reg::key drive;
  ASSERT_EQ(reg::key::create(reg::hive::local_machine,
                             std::u16string(qr::fs::drives_settings_key) + u"\\R", drive),
            reg::ok);
  ASSERT_EQ(drive.set_value(u"MediumPresent", reg::value::dword(1)), reg::ok);
  ASSERT_TRUE(gui_test::answer_message_box(box_title, "alt+r"));
  EXPECT_EQ(outcome_of("6d400002"), std::make_pair(1, std::string("1")));  // completed
  EXPECT_TRUE(fs::exists(set));
}

// A harness of the test's own (its own display, tray host, bus and QrHost), for tests that
// end or replace the service, leaving the shared one to the other tests. It runs as root, an
// administrator of the service; `suffix` names its state folder beside the shared one's.
class OwnHarness : public ::testing::Test {
 protected:
  explicit OwnHarness(std::string suffix) : suffix_(std::move(suffix)) {}
  void SetUp() override {
    state_ = fs::path(std::getenv("QR_HARNESS_STATE")).string() + suffix_;
    int status = -1;
    output_of({QR_HARNESS_SCRIPT, "start", state_, QR_HOST_PROGRAM, QR_BURN_FOLDER}, &status);
    ASSERT_EQ(status, 0);
    // Its environment (env.sh: export NAME='value' lines) becomes this process's.
    std::ifstream env(state_ + "/env.sh");
    std::string line;
    while (std::getline(env, line)) {
      const size_t eq = line.find('=');
      if (line.rfind("export ", 0) != 0 || eq == std::string::npos) continue;
      std::string value = line.substr(eq + 1);
      if (value.size() >= 2 && value.front() == '\'') value = value.substr(1, value.size() - 2);
      ::setenv(line.substr(7, eq - 7).c_str(), value.c_str(), 1);
    }
    tray_ = start_monitor({"/Quiet"});
    ASSERT_TRUE(gui_test::wait_for_tray_icons(0, gui_test::event_patience));
    ASSERT_TRUE(client_.connect());
  }
  void TearDown() override {
    if (tray_ > 0) {
      EXPECT_EQ(end_monitor(tray_), 0);
    }
    output_of({QR_HARNESS_SCRIPT, "stop", state_});
  }
  // The harness's service: its pid, and a new one started in its place (which the harness's
  // stop then ends), with the harness's environment.
  pid_t host_pid() {
    std::ifstream in(state_ + "/qrhost.pid");
    pid_t pid = -1;
    in >> pid;
    return pid;
  }
  void start_host_again() {
    const pid_t again = ::fork();
    if (again == 0) {
      ::execl(QR_HOST_PROGRAM, QR_HOST_PROGRAM, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(again, 0);
    std::ofstream(state_ + "/qrhost.pid") << again << "\n";
  }

  std::string state_;
  pid_t tray_ = -1;
  control::client client_;

 private:
  std::string suffix_;
};

// Stop Service ends the service it is connected to.
class TrayStop : public OwnHarness {
 protected:
  TrayStop() : OwnHarness("-stop") {}
  void TearDown() override {
    if (!gate_.empty()) std::ofstream(gate_ + "/go");  // the job's command, left behind, ends
    OwnHarness::TearDown();
  }
  std::string gate_;
};

TEST_F(TrayStop, StopWithAJobRunningAsksFirstAndEndsTheServiceOnlyAfterYes) {
  // A job that waits in its first command until the test lets it go.
  gate_ = state_ + "/gate";
  fs::create_directories(gate_);
  ASSERT_EQ(start_backup_job(client_, "6d400010",
                             "<bkpscript operation=\"backup\" name=\"Held\"/>"
                             "<writedevice>disk://C:\\held.qk7</writedevice><inclusions><path>"
                             "<s>C:<s checked=\"1\">home</s></s></path></inclusions>"
                             "<custom before=\"while [ ! -e " + gate_ +
                                 "/go ]; do sleep 0.1; done\"/>"),
            control::s_ok);
  const auto job_running = [&] {
    _QR_STATUS status{};
    return client_.GetStatus(status) == control::s_ok && status.JobInProgress != 0;
  };
  ASSERT_TRUE(wait_until(job_running, gui_test::event_patience));

  // No: the service and its job go on.
  ASSERT_TRUE(choose_from_menu("t", box_title));
  ASSERT_TRUE(gui_test::answer_message_box(box_title, "alt+n"));
  ASSERT_TRUE(wait_until([] { return gui_test::find_windows(box_title, milliseconds(0)).empty(); },
                         gui_test::event_patience));
  EXPECT_EQ(client_.service_present(), 1);
  EXPECT_TRUE(job_running());

  // Yes: the service ends.
  ASSERT_TRUE(choose_from_menu("t", box_title));
  ASSERT_TRUE(gui_test::answer_message_box(box_title, "alt+y"));
  EXPECT_TRUE(wait_until([&] { return client_.service_present() == 0; }, gui_test::event_patience));
}

// The service's restart fails once: its name is taken by a process that never answers, so
// the tray's attempt to reconnect fails and it says so. When the real service is back, the
// tray follows it without being restarted.
class TrayRestart : public OwnHarness {
 protected:
  TrayRestart() : OwnHarness("-restart") {}
  void TearDown() override {
    if (squatter_) sd_bus_flush_close_unref(squatter_);
    OwnHarness::TearDown();
  }
  sd_bus* squatter_ = nullptr;
};

TEST_F(TrayRestart, AfterAFailedReconnectTheTrayFollowsTheServiceWhenItComesBack) {
  ASSERT_TRUE(wait_until(ctrl_init_exists, gui_test::event_patience));
  const pid_t host = host_pid();
  ASSERT_GT(host, 0);
  ASSERT_EQ(::kill(host, SIGKILL), 0);
  ASSERT_TRUE(wait_until([] { return !ctrl_init_exists(); }, gui_test::event_patience))
      << "the tray did not see the service go";

  // The name comes back, but nothing behind it answers.
  ASSERT_GE(sd_bus_new(&squatter_), 0);
  ASSERT_GE(sd_bus_set_address(squatter_, std::getenv("QR_BUS_ADDRESS")), 0);
  ASSERT_GE(sd_bus_set_bus_client(squatter_, 1), 0);
  ASSERT_GE(sd_bus_start(squatter_), 0);
  ASSERT_GE(sd_bus_request_name(squatter_, control::bus_name, 0), 0);
  ASSERT_TRUE(gui_test::answer_message_box(box_title, "Return"))
      << "the tray did not say that it cannot connect";
  squatter_ = sd_bus_flush_close_unref(squatter_);

  // The real service again; the harness's stop ends it.
  start_host_again();
  EXPECT_TRUE(wait_until(ctrl_init_exists, milliseconds(120000)))
      << "the tray stayed away from the service that came back";
}

// A logout (SIGTERM) or a hang-up (SIGHUP) with the tray's menu open: the menu is closed as
// Escape closes it, and the tray ends cleanly.
class TrayEnd : public Tray, public ::testing::WithParamInterface<int> {};

TEST_P(TrayEnd, EndsWithItsMenuOpen) {
  // This tray's own icon: the panel may still hold one of a program an earlier test ran.
  unsigned long icon = 0;
  ASSERT_TRUE(wait_until(
      [&] {
        for (const unsigned long id : gui_test::tray_icons())
          if (output_of({"xdotool", "getwindowpid", std::to_string(id)}) ==
              std::to_string(tray_) + "\n")
            icon = id;
        return icon != 0;
      },
      gui_test::event_patience))
      << "no icon of the tray's own";
  const size_t before = untitled_windows_of(tray_);
  // The icon may show before it takes clicks: a click the menu did not follow is made again.
  ASSERT_TRUE(wait_until(
      [&] {
        output_of({"xdotool", "mousemove", "--window", std::to_string(icon), "4", "4", "click",
                   "3"});
        return wait_until([&] { return untitled_windows_of(tray_) > before; },
                          milliseconds(3000));
      },
      gui_test::event_patience))
      << "the menu did not open\n" << what_the_tray_shows(tray_);
  EXPECT_EQ(end_monitor(tray_, GetParam()), 0);
  tray_ = -1;
}

// Asked to end while its box says another tray runs (before it has a window of its own), a
// second tray ends with status 0.
TEST_P(TrayEnd, ASecondTrayEndsFromItsAnotherInstanceBox) {
  const pid_t second = start_monitor();
  const std::string second_pid = std::to_string(second) + "\n";
  ASSERT_TRUE(wait_until(
      [&] {
        for (const unsigned long id :
             gui_test::find_windows(std::string("^") + app_title + "$", milliseconds(0)))
          if (output_of({"xdotool", "getwindowpid", std::to_string(id)}) == second_pid)
            return true;
        return false;
      },
      gui_test::event_patience))
      << "message 200";
  EXPECT_EQ(end_monitor(second, GetParam()), 0);
  EXPECT_EQ(::kill(tray_, 0), 0) << "the first tray keeps running";
}

INSTANTIATE_TEST_SUITE_P(Signals, TrayEnd, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& signal) {
                           return std::string(signal.param == SIGTERM ? "Sigterm" : "Sighup");
                         });

// The service goes away while the tray is connected to it (a crash, a restart that takes
// its time): the tray says so at once, and its box goes by itself when the service is back.
class TrayOutage : public OwnHarness {
 protected:
  TrayOutage() : OwnHarness("-outage") {}
};

TEST_F(TrayOutage, SaysTheServiceCannotBeReachedWhileItIsAway) {
  ASSERT_TRUE(wait_until(ctrl_init_exists, gui_test::event_patience));
  const pid_t host = host_pid();
  ASSERT_GT(host, 0);
  ASSERT_EQ(::kill(host, SIGKILL), 0);
  EXPECT_TRUE(wait_until([&] { return shows_window_of(tray_, box_title); },
                         gui_test::event_patience))
      << "the tray said nothing while the service was away";
  start_host_again();
  EXPECT_TRUE(wait_until(ctrl_init_exists, milliseconds(120000)))
      << "the tray stayed away from the service that came back";
  EXPECT_TRUE(wait_until([&] { return !shows_window_of(tray_, box_title); },
                         gui_test::event_patience))
      << "the box stayed after the service came back";
}

// A window's pictures: the bitmaps among its children, however deep.
size_t pictures_in(wxWindow* window) {
  size_t found = dynamic_cast<wxStaticBitmap*>(window) ? 1 : 0;
  for (wxWindow* child : window->GetChildren()) found += pictures_in(child);
  return found;
}

// The tray's boxes show the icon the desktop program's boxes show (a question for Yes and No,
// a warning where something failed, information otherwise, and by the outcome at a job's
// end), and its About box shows the program's picture as the desktop's does.
TEST(TrayBoxes, PromptsEndBoxesAndAboutShowTheirPictures) {
  gui_test::wx_session wx;
  ASSERT_TRUE(wx.started());
  EXPECT_EQ(icon_of(button_set::yes_no), box_icon::question);
  EXPECT_EQ(icon_of(button_set::yes_no_cancel), box_icon::question);
  EXPECT_EQ(icon_of(button_set::retry_cancel), box_icon::warning);
  EXPECT_EQ(icon_of(button_set::abort_retry_ignore), box_icon::warning);
  EXPECT_EQ(icon_of(button_set::ok_cancel), box_icon::information);
  EXPECT_EQ(icon_of(button_set::ok), box_icon::information);
  for (const button_set buttons : {button_set::ok, button_set::yes_no, button_set::retry_cancel}) {
    wxWindow* box = message_box::show("Insert the next disc.", buttons, false, {});
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(pictures_in(box), 1u);
    box->Close(true);
  }
  wxWindow* end = message_box::show("Backup operation aborted.", button_set::ok, false, {},
                                    box_icon::warning);
  EXPECT_EQ(pictures_in(end), 1u);
  end->Close(true);

  about_dialog::open();
  wxWindow* about = nullptr;
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(window);
        top && top->GetTitle() == wxString("About ") + app_title)
      about = top;
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(pictures_in(about), 1u);
  about->Close(true);
  wx.pump_for(milliseconds(100));
}

// wx in the test's process, for the menu as the tray builds it.
TEST(TrayMenu, ItemsFollowTheConnection) {
  gui_test::wx_session wx;
  ASSERT_TRUE(wx.started());
  {
    tray_over_service tray;
    ASSERT_TRUE(tray.open());
    engine_connection& engine = *tray.engine;
    tray_icon& icon = *tray.icon;
    std::unique_ptr<wxMenu> before(icon.build_menu());
    EXPECT_TRUE(before->IsEnabled(menu_id(command_start_service)));
    EXPECT_FALSE(before->IsEnabled(menu_id(command_stop_service)));
    EXPECT_FALSE(before->IsEnabled(menu_id(command_display_progress)));
    EXPECT_FALSE(before->IsEnabled(menu_id(command_run_desktop)));
    EXPECT_TRUE(before->IsEnabled(menu_id(command_about)));
    EXPECT_TRUE(before->IsEnabled(menu_id(command_exit)));

    ASSERT_EQ(tray.connect(wx), 0);
    EXPECT_TRUE(ctrl_init_exists());
    std::unique_ptr<wxMenu> after(icon.build_menu());
    EXPECT_FALSE(after->IsEnabled(menu_id(command_start_service)));
    EXPECT_TRUE(after->IsEnabled(menu_id(command_stop_service)));
    EXPECT_FALSE(after->IsEnabled(menu_id(command_display_progress)));  // no job runs
    EXPECT_TRUE(after->IsEnabled(menu_id(command_run_desktop)));

    // The desktop's reconnect request: readiness is withdrawn and comes back.
    sync::event request;
    ASSERT_TRUE(sync::succeeded(request.create(sync::per_user_name(reconnect_event_name),
                                               sync::reset_mode::automatic, false)));
    request.set();
    EXPECT_TRUE(wx.pump_until([&] { return engine.connected() && ctrl_init_exists(); },
                              gui_test::event_patience));
    engine.disconnect();
    EXPECT_FALSE(ctrl_init_exists());
    std::unique_ptr<wxMenu> down(icon.build_menu());
    EXPECT_TRUE(down->IsEnabled(menu_id(command_start_service)));
    EXPECT_FALSE(down->IsEnabled(menu_id(command_stop_service)));
  }
}

TEST(TrayRegistration, RegServerAndUnregServerAddAndRemoveTheKeysAndTheAutostartEntry) {
  const fs::path config = fs::path(std::getenv("QR_HARNESS_STATE")) / "monitor-config";
  fs::remove_all(config);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const size_t icons_before = gui_test::tray_icons().size();
  int status = -1;
  output_of({QR_MONITOR_PROGRAM, "/RegServer"}, &status);
  EXPECT_EQ(gui_test::tray_icons().size(), icons_before);
  reg::key k;
  EXPECT_EQ(reg::key::open(reg::hive::classes_root, u"AppID\\QrMonitor.EXE", k), reg::ok);
  EXPECT_EQ(reg::key::open(reg::hive::classes_root,
                           std::u16string(u"AppID\\") + application_id, k),
            reg::ok);
  EXPECT_TRUE(fs::exists(autostart_path()));
  output_of({QR_MONITOR_PROGRAM, "/Quiet", "/UnregServer"}, &status);
  EXPECT_NE(reg::key::open(reg::hive::classes_root, u"AppID\\QrMonitor.EXE", k), reg::ok);
  EXPECT_EQ(reg::key::open(reg::hive::classes_root, u"AppID", k), reg::ok);
  EXPECT_FALSE(fs::exists(autostart_path()));
  fs::remove_all(config);
}

}  // namespace
}  // namespace qr::monitor
