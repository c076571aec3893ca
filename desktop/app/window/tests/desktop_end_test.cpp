// A logout (SIGTERM) ends the desktop program cleanly whatever the user left open: dialogs on
// dialogs, the toolkit's file chooser and print dialog, a pop-up menu, a press held on a
// button, a job changed and not saved. Each state is reached as a user reaches it (clicks and
// keys on the display), then the program is sent SIGTERM: it ends with status 0, and in a
// sanitizer build nothing of the sanitizers is heard (no window freed twice or used after
// it went, no leak of the program's own). And the settings it stores as it ends go into the
// user's settings file in one write.

#include <gtest/gtest.h>
#include <limits.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "control/control_client.h"
#include "desktop/app/job_request.h"
#include "desktop/app/window/tests/program_runs.h"
#include "desktop/harness/job_wait.h"
#include "desktop/harness/gui_probe.h"
#include "platform/fs/tests/held_reads.h"
#include "platform/registry/hive_format.h"

namespace qr::desktop {
namespace {

namespace fsys = std::filesystem;
using gui_test::output_of;
using gui_test::wait_until;

const std::string frame_title = "^Quorkeeper - New Backup Job";

std::string id_text(unsigned long window) { return std::to_string(window); }

// The desktop program under test, its standard error kept in a file of its own.
// Its helpers are public: the table of states below reaches each state through them.
class DesktopEnd : public ::testing::Test {
 public:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    log_ = fsys::path(std::getenv("QR_HARNESS_STATE")) / ("end-" + name + ".err");
  }
  void TearDown() override {
    output_of({"xdotool", "mouseup", "1"});
    for (const int tray : gui_test::processes_of(QR_MONITOR_PROGRAM)) ::kill(tray, SIGTERM);
    wait_until([] { return gui_test::processes_of(QR_MONITOR_PROGRAM).empty(); },
               milliseconds(60000));
  }

  // Starts the program (with `extra` in its environment) and waits for its frame.
  void start_desktop(const std::vector<std::string>& extra = {}) {
    // A job another test left running would bring the tray's progress window up over the
    // frame's menus.
    control::client service;
    ASSERT_TRUE(service.connect());
    ASSERT_TRUE(gui_test::job_ends(service));
    desktop_ = std::make_unique<running_program>(start(QR_DESKTOP_PROGRAM, extra, {}, log_));
    const auto frames = gui_test::find_windows(frame_title, milliseconds(80000));
    ASSERT_FALSE(frames.empty()) << "no frame";
    frame_ = frames.front();
  }

  // Waits for the program to have settled after what it was last given, so that the next
  // click or key reaches the window it is meant for, not one still being filled.
  void settle() const { gui_test::wait_for_idle(desktop_->pid()); }

  // Clicks the window `window` at x, y (pixels from its top left corner) with `button`.
  void click(unsigned long window, int x, int y, int button = 1) const {
    settle();
    output_of({"xdotool", "windowraise", id_text(window), "mousemove", "--window", id_text(window),
               std::to_string(x), std::to_string(y)});
    // A menu item or button takes a click once the pointer has entered it.
    output_of({"xdotool", "sleep", "0.5", "click", std::to_string(button)});
  }
  void click_frame(int x, int y, int button = 1) { click(frame_, x, y, button); }
  // Clicks the newest window titled `title`, once it shows.
  bool click_window(const std::string& title, int x, int y) const {
    const auto windows = gui_test::find_windows(title);
    if (windows.empty()) return false;
    click(windows.back(), x, y);
    return true;
  }
  // Sends keys to whatever has the keyboard (an open menu grabs it).
  void keys(const std::vector<std::string>& names) const {
    settle();
    std::vector<std::string> argv{"xdotool", "key", "--delay", "200"};
    argv.insert(argv.end(), names.begin(), names.end());
    output_of(argv);
  }
  // The windows shown on the display (a menu's among them, once it opens), by id.
  static std::set<std::string> shown_windows() {
    std::istringstream ids(output_of({"xdotool", "search", "--onlyvisible", "--name", ""}));
    std::set<std::string> shown;
    for (std::string id; std::getline(ids, id);) shown.insert(id);
    return shown;
  }
  // Whether a window shows that did not among `before`: a window that went meanwhile (the
  // tray's, say) does not hide a menu that came.
  static bool new_window(const std::set<std::string>& before) {
    const std::set<std::string> now = shown_windows();
    return std::any_of(now.begin(), now.end(), [&](const std::string& id) { return !before.count(id); });
  }
  // Clicks the frame at x, y (a menu's title, or a right click on a row) and waits for the
  // menu it opens.
  // A click that opened nothing is given again, once the program has settled: one it took
  // late has opened the menu by then, and a second click would close it.
  bool menu_at(int x, int y, int button = 1) {
    const std::set<std::string> before = shown_windows();
    for (int attempt = 0; attempt < 3; ++attempt) {
      click_frame(x, y, button);
      if (wait_until([&] { return new_window(before); }, milliseconds(20000))) return true;
      settle();
      if (new_window(before)) return true;
    }
    return false;
  }
  // The titles of the windows shown, for the message of a state that was not reached.
  static std::string shown_titles() {
    std::string titles;
    for (const std::string& id : shown_windows()) {
      std::string name = output_of({"xdotool", "getwindowname", id});
      if (!name.empty() && name.back() == '\n') name.pop_back();
      titles += "\n  " + id + " \"" + name + "\"";
    }
    return titles;
  }
  // Opens the frame's menu at x, y and takes the item the keys lead to.
  bool menu_keys(int x, int y, const std::vector<std::string>& names) {
    if (!menu_at(x, y)) return false;
    keys(names);
    return true;
  }
  static bool shows(const std::string& title) { return !gui_test::find_windows(title).empty(); }

  // A right click at x, y of the frame (a row, chosen first), and its pop-up menu shows.
  bool popup_at(int x, int y) {
    click_frame(x, y);
    return menu_at(x, y, 3);
  }

  // Sends SIGTERM and checks the end: status 0, nothing from the sanitizers.
  void expect_clean_end() {
    ::kill(desktop_->pid(), SIGTERM);
    const int status = wait_end(desktop_->pid());
    desktop_->ended();
    EXPECT_EQ(status, 0) << file_text(log_);
    EXPECT_EQ(sanitizer_reports(log_), std::vector<std::string>{}) << file_text(log_);
  }

  fsys::path log_;
  std::unique_ptr<running_program> desktop_;
  unsigned long frame_ = 0;
};

// A state the user leaves the program in, and how a user gets there.
struct end_state {
  const char* name;
  std::function<bool(DesktopEnd&)> reach;
};

// Named in the tests' names and messages by its name.
void PrintTo(const end_state& state, std::ostream* out) { *out << state.name; }

class DesktopEndFrom : public DesktopEnd, public ::testing::WithParamInterface<end_state> {};

// The frame's places, as the frame is laid out at its first start.
constexpr int view_bar_y = 60;
constexpr int backup_button_x = 225, restore_button_x = 310, logs_button_x = 395,
              schedule_button_x = 485, device_button_x = 574;
constexpr int menu_y = 11, file_menu_x = 18, view_menu_x = 102, help_menu_x = 198;

// Backs up a small folder of C: to a disk set through the harness's service, so that the
// restore view lists a set; whether the job ran and ended.
bool a_set_in_the_catalogue() {
  const fsys::path drives = fsys::path(std::getenv("QR_HARNESS_STATE")) / "drives";
  fsys::create_directories(drives / "enddata");
  fsys::create_directories(drives / "sets");
  std::ofstream(drives / "enddata" / "kept.txt") << "kept";
  control::client service;
  if (!service.connect() || !gui_test::job_ends(service)) return false;
  const std::string key = new_job_key();
  _QR_JOBINFO request{};
  if (make_job_request("backup", run_copy_reference(key), "", request).status !=
      job_start_status::started)
    return false;
  const int script = script_descriptor(
      "<?xml version=\"1.0\"?>\r\n<dataset><bkpscript operation=\"backup\" name=\"EndSet\"/>"
      "<writedevice>disk://C:\\sets\\EndSet.qk7</writedevice><operations compress_files=\"N\"/>"
      "<inclusions><path><s>C:<s checked=\"1\">enddata</s></s></path></inclusions></dataset>\r\n");
  const bool started = script >= 0 && service.JobStartWithScript(request, script) == control::s_ok;
  if (script >= 0) ::close(script);
  return started && gui_test::job_ends(service);
}

bool global_settings(DesktopEnd& t) {
  return t.menu_keys(view_menu_x, menu_y, {"Up", "Return"}) &&
         DesktopEnd::shows("^Global Settings$");
}

// The Notification page, its e-mail box ticked, then its E-mail Settings button (which the
// ticked box moves down).
bool email_settings(DesktopEnd& t) {
  return global_settings(t) && t.click_window("^Global Settings$", 263, 75) &&
         t.click_window("^Global Settings$", 36, 194) &&
         t.click_window("^Global Settings$", 89, 258) &&
         DesktopEnd::shows("^Configure E-mail Settings$");
}

const end_state states[] = {
    {"GlobalSettingsWithEmailSettingsOnTop", email_settings},
    {"GlobalSettingsWithFiltersOnTop",
     [](DesktopEnd& t) {
       // The Filters page and its Add...
       return global_settings(t) && t.click_window("^Global Settings$", 315, 75) &&
              t.click_window("^Global Settings$", 50, 505) &&
              DesktopEnd::shows("^Filters$");
     }},
    {"FileOpenChooser",
     [](DesktopEnd& t) {
       return t.menu_keys(file_menu_x, menu_y, {"Down", "Down", "Return"}) &&
              DesktopEnd::shows("^Open$");
     }},
    {"RunBackupJobChooser",
     [](DesktopEnd& t) {
       return t.menu_keys(file_menu_x, menu_y, {"Down", "Down", "Down", "Return"}) &&
              DesktopEnd::shows("^Run backup job$");
     }},
    {"PrintDialog",
     [](DesktopEnd& t) {
       t.click_frame(backup_button_x, view_bar_y);
       // The view just shown may hold no keyboard focus: Tab gives it to a control first.
       output_of({"xdotool", "windowfocus", id_text(t.frame_)});
       t.keys({"Tab", "ctrl+p"});
       return DesktopEnd::shows("^Print$");
     }},
    {"DeviceListPopupMenu",
     [](DesktopEnd& t) {
       t.click_frame(device_button_x, view_bar_y);
       return t.popup_at(100, 195);
     }},
    {"BackupTreePopupMenu",
     [](DesktopEnd& t) {
       t.click_frame(backup_button_x, view_bar_y);
       return t.popup_at(146, 226);
     }},
    {"RestoreSetPopupMenu",
     [](DesktopEnd& t) {
       t.click_frame(restore_button_x, view_bar_y);
       return t.popup_at(150, 232);
     }},
    {"FileMenuOpen", [](DesktopEnd& t) { return t.menu_at(file_menu_x, menu_y); }},
    {"PressHeldOnAViewButtonAndDragged",
     [](DesktopEnd& t) {
       output_of({"xdotool", "windowraise", id_text(t.frame_), "mousemove", "--window",
                  id_text(t.frame_), std::to_string(logs_button_x), std::to_string(view_bar_y)});
       output_of({"xdotool", "sleep", "0.5", "mousedown", "1", "sleep", "0.5", "mousemove_relative",
                  "--", "0", "150"});
       return true;
     }},
    {"ModifiedJob",
     [](DesktopEnd& t) {
       // C:'s box in the backup view's tree: the job is changed and not saved.
       t.click_frame(backup_button_x, view_bar_y);
       t.click_frame(70, 226);
       return DesktopEnd::shows(" \\*$");
     }},
    {"AboutBox",
     [](DesktopEnd& t) {
       return t.menu_keys(help_menu_x, menu_y, {"Up", "Return"}) &&
              DesktopEnd::shows("^About Quorkeeper");
     }},
    {"MessageBoxOverTheFrame",
     [](DesktopEnd& t) {
       return t.menu_keys(help_menu_x, menu_y, {"Down", "Return"}) &&
              DesktopEnd::shows("^Quorkeeper$");
     }},
    {"ScheduleOptions",
     [](DesktopEnd& t) {
       t.click_frame(schedule_button_x, view_bar_y);
       t.keys({"Tab", "alt+a"});
       return DesktopEnd::shows("^Schedule Options$");
     }},
};

TEST_P(DesktopEndFrom, SigtermEndsWithStatus0AndNothingFromTheSanitizers) {
  if (std::string(GetParam().name) == "RestoreSetPopupMenu") {
    ASSERT_TRUE(a_set_in_the_catalogue()) << "the restore view has a set to list";
  }
  start_desktop();
  ASSERT_TRUE(GetParam().reach(*this))
      << "the state was not reached: " << GetParam().name << "; the windows shown:"
      << shown_titles();
  expect_clean_end();
  EXPECT_TRUE(gui_test::find_windows(frame_title, milliseconds(0)).empty());
}

INSTANTIATE_TEST_SUITE_P(States, DesktopEndFrom, ::testing::ValuesIn(states),
                         [](const ::testing::TestParamInfo<end_state>& state) {
                           return std::string(state.param.name);
                         });

// The renames onto the user's settings file while the program ends: each is one write of it.
class hive_writes {
 public:
  explicit hive_writes(const fsys::path& folder)
      : watch_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (watch_ >= 0) ::inotify_add_watch(watch_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~hive_writes() {
    if (watch_ >= 0) ::close(watch_);
  }
  bool watching() const { return watch_ >= 0; }
  // The writes seen so far of the file named `name`.
  int of(const std::string& name) {
    char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (ssize_t n; (n = ::read(watch_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(at);
        if ((e->mask & IN_MOVED_TO) && e->len && name == e->name) ++count_;
        at += sizeof(inotify_event) + e->len;
      }
    }
    return count_;
  }

 private:
  int watch_;
  int count_ = 0;
};

// The first end after a start stores every option and the frame's state: into the settings
// file in one write, not in one for each value.
TEST_F(DesktopEnd, StoresItsSettingsInOneWriteAsItEnds) {
  const fsys::path registry = fsys::path(std::getenv("QR_HARNESS_STATE")) / "one-write-registry";
  fsys::remove_all(registry);
  fsys::create_directories(registry);
  fsys::copy_file(fsys::path(std::getenv("QR_REGISTRY_ROOT")) / "HKEY_LOCAL_MACHINE.reg",
                  registry / "HKEY_LOCAL_MACHINE.reg");
  start_desktop({"QR_REGISTRY_ROOT=" + registry.string()});
  hive_writes writes(registry);
  ASSERT_TRUE(writes.watching());
  ::kill(desktop_->pid(), SIGTERM);
  EXPECT_EQ(wait_end(desktop_->pid()), 0);
  desktop_->ended();
  EXPECT_EQ(writes.of("HKEY_CURRENT_USER.reg"), 1);
  const std::string hive = file_text(registry / "HKEY_CURRENT_USER.reg");
  EXPECT_NE(hive.find("[SOFTWARE\\Quorlith\\Quorkeeper\\Window]"), std::string::npos) << hive;
  EXPECT_NE(hive.find("[SOFTWARE\\Quorlith\\Quorkeeper\\Settings"), std::string::npos) << hive;
}


// A registry folder of the test's own: the harness's machine hive and `user_hive`'s values
// (lines of the hive format) as the user's.
fsys::path registry_of(const std::string& name, const std::string& user_hive) {
  return registry_with_user_hive(name, std::string(reg::hive_format_line) + "\n" + user_hive);
}

// A mail server on the loopback that takes connections and never says a word.
class silent_server {
 public:
  silent_server() : listening_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listening_ < 0 || ::bind(listening_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listening_, 8) != 0 ||
        ::getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  ~silent_server() {
    for (const int c : taken_) ::close(c);
    if (listening_ >= 0) ::close(listening_);
  }
  int port() const { return port_; }
  // Waits for a client and keeps its connection open; whether one came.
  bool take() {
    pollfd p{listening_, POLLIN, 0};
    if (::poll(&p, 1, int(gui_test::event_patience.count())) != 1) return false;
    const int c = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c >= 0) taken_.push_back(c);
    return c >= 0;
  }

 private:
  int listening_;
  int port_ = 0;
  std::vector<int> taken_;
};

// E-mail Settings' test talks to a server that never answers (curl waits minutes for it, and
// tries again): the program ends at once all the same, storing its settings.
TEST_F(DesktopEnd, EndsWhileTheEmailTestWaitsForAServerThatNeverAnswers) {
  silent_server server;
  ASSERT_GT(server.port(), 0);
  const fsys::path registry = registry_of(
      "mail-test-registry",
      "[SOFTWARE\\Quorlith\\Quorkeeper\\Settings\\Email]\n"
      "\"SMTP_Host\"=sz:\"127.0.0.1:" + std::to_string(server.port()) + "\"\n"
      "\"Email_Sender\"=sz:\"ann@example.test\"\n"
      "\"Email_Send_To\"=sz:\"bob@example.test\"\n"
      "\"Retries\"=dword:0000000a\n\"Timeout_Interval\"=dword:00000258\n");
  start_desktop({"QR_REGISTRY_ROOT=" + registry.string()});
  ASSERT_TRUE(email_settings(*this)) << "E-mail Settings; the windows shown:" << shown_titles();
  keys({"alt+t"});
  ASSERT_TRUE(server.take()) << "the test mail did not reach the server";
  hive_writes writes(registry);
  ASSERT_TRUE(writes.watching());
  expect_clean_end();
  EXPECT_EQ(writes.of("HKEY_CURRENT_USER.reg"), 1) << "the settings were stored as it ended";
}

// "Calculating Statistics" counts a folder whose listing hangs (a network mount gone away):
// the program ends all the same, storing its settings, and leaves the count behind.
TEST_F(DesktopEnd, EndsWhileTheCountWaitsOnAFolderWhoseListingHangs) {
  const fsys::path hanging =
      fsys::path(std::getenv("QR_HARNESS_STATE")) / "drives" / "endcount" / "deeper" / "hangs";
  fsys::remove_all(hanging.parent_path().parent_path());
  fsys::create_directories(hanging);
  std::ofstream(hanging / "held.txt") << "held";
  qr::testing::held_reads hold;
  if (!hold.watch(hanging.string())) GTEST_SKIP() << "holding a listing needs root";
  const fsys::path registry = registry_of("count-registry", "");
  start_desktop({"QR_REGISTRY_ROOT=" + registry.string()});
  // The backup view with its totals shown (Alt+D), then C:'s box in its tree: the whole
  // drive is counted. The tree never lists the folder while it stays folded.
  click_frame(backup_button_x, view_bar_y);
  output_of({"xdotool", "windowraise", id_text(frame_), "windowfocus", id_text(frame_)});
  keys({"Tab", "alt+d"});
  click_frame(70, 226);
  ASSERT_TRUE(hold.hold_read(1, gui_test::event_patience)) << "the count never listed the folder";
  ASSERT_FALSE(gui_test::find_windows("^Calculating Statistics", gui_test::event_patience).empty());
  hive_writes writes(registry);
  ASSERT_TRUE(writes.watching());
  ::kill(desktop_->pid(), SIGTERM);
  // It ends, its settings stored, while the listing still hangs: the read is let go only
  // after the program has gone (a program that waits on the count would be killed by the
  // wait's bound, and say -1).
  EXPECT_EQ(wait_end(desktop_->pid()), 0) << file_text(log_);
  desktop_->ended();
  EXPECT_EQ(writes.of("HKEY_CURRENT_USER.reg"), 1) << "the settings were stored as it ended";
  hold.release();
  EXPECT_EQ(sanitizer_reports(log_), std::vector<std::string>{}) << file_text(log_);
}

// A hang-up (SIGHUP: a terminal or session that goes) ends the program as a logout does,
// from a dialog over the frame, storing its settings in one write.
TEST_F(DesktopEnd, SighupEndsItAsSigtermDoes) {
  const fsys::path registry = registry_of("hang-up-registry", "");
  start_desktop({"QR_REGISTRY_ROOT=" + registry.string()});
  ASSERT_TRUE(global_settings(*this)) << "the windows shown:" << shown_titles();
  hive_writes writes(registry);
  ASSERT_TRUE(writes.watching());
  ::kill(desktop_->pid(), SIGHUP);
  EXPECT_EQ(wait_end(desktop_->pid()), 0) << file_text(log_);
  desktop_->ended();
  EXPECT_EQ(sanitizer_reports(log_), std::vector<std::string>{}) << file_text(log_);
  EXPECT_EQ(writes.of("HKEY_CURRENT_USER.reg"), 1);
}

}  // namespace
}  // namespace qr::desktop
