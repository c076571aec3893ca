// quorkeeper under the harness, as a user starts it: it starts the user's tray when none
// runs, waits for it and shows its frame; a second start shows message 200; with no service
// it shows message 506 and no frame; a settings file with a bad line is reported and the rest
// kept. With a job on its command line it runs the job with no window (also beside an open
// desktop), or shows why it cannot (a damaged job file too), and ends.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "control/desktop_objects.h"
#include "desktop/app/log_history.h"
#include "desktop/app/window/tests/program_runs.h"
#include "desktop/harness/gui_probe.h"
#include "engine/bundle/volume_header.h"
#include "foundation/blowfish.h"
#include "foundation/results.h"
#include "platform/registry/hive_format.h"
#include "platform/sync/event.h"
#include "platform/sync/semaphore.h"
#include "platform/sync/user_object_name.h"

namespace qr::desktop {
namespace {

using std::chrono::milliseconds;
namespace fsys = std::filesystem;

const std::string frame_title = "^Quorkeeper - New Backup Job$";
const std::string box_title = "^Quorkeeper$";

// The pids of the running copies of the build's tray program (the one the desktop starts).
std::vector<pid_t> trays() { return gui_test::processes_of(QR_MONITOR_PROGRAM); }

bool tray_ready() {
  sync::event e;
  return e.open(sync::per_user_name(control::ctrl_init_event_name)) == sync::status::ok;
}

using gui_test::wait_until;

void end_trays() {
  for (pid_t tray : trays()) ::kill(tray, SIGTERM);
  wait_until([] { return trays().empty(); }, milliseconds(60000));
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

TEST_F(DesktopProgram, SaysSoWhenItsSelectionTablesCannotBeOpened) {
  // A state folder that cannot be made: the frame still comes, with a warning over it.
  running_program desktop(start(QR_DESKTOP_PROGRAM, {"XDG_STATE_HOME=/proc/no-state"}));
  ASSERT_FALSE(gui_test::find_windows(frame_title, milliseconds(80000)).empty()) << "no frame";
  ASSERT_TRUE(gui_test::answer_message_box(box_title, "Return", gui_test::event_patience))
      << "no warning";
  ::kill(desktop.pid(), SIGTERM);
  EXPECT_EQ(wait_end(desktop.pid()), 0);
  desktop.ended();
}



// The frame is built with every view in it, laid out and shown without a word from the
// toolkit: no control is given a size GTK refuses (a negative one) or less than its least
// (a check button narrower than its box).
TEST_F(DesktopProgram, StartsWithoutAWarningOfTheToolkit) {
  const fsys::path log = fsys::path(std::getenv("QR_HARNESS_STATE")) / "desktop-start.err";
  running_program desktop(start(QR_DESKTOP_PROGRAM, {}, {}, log.string()));
  ASSERT_FALSE(gui_test::find_windows(frame_title, milliseconds(80000)).empty()) << "no frame";
  ::kill(desktop.pid(), SIGTERM);
  EXPECT_EQ(wait_end(desktop.pid()), 0);
  desktop.ended();
  EXPECT_EQ(toolkit_complaints(log), std::vector<std::string>{}) << file_text(log);
}

// A settings file with a line that cannot be read: the desktop says so, keeps every other
// setting (here a recent file listed after the bad line) and goes on storing the user's
// changes at its end; the file as it was is kept whole beside it.
TEST_F(DesktopProgram, ASettingsFileWithABadLineKeepsTheUsersLaterChanges) {
  const std::string damaged = std::string(reg::hive_format_line) +
                              "\n[SOFTWARE\\Quorlith\\Quorkeeper\\Settings]\n"
                              "\"bXPMode\"=dword:00000001\nthis line is no setting\n"
                              "[SOFTWARE\\Quorlith\\Quorkeeper\\Recent File List]\n"
                              "\"File1\"=sz:\"/home/ann/kept.qkp\"\n";
  // The machine's defaults as the harness has them (no wizard at start-up).
  const fsys::path registry = registry_with_user_hive("bad-line-registry", damaged);
  const std::string hive = (registry / "HKEY_CURRENT_USER.reg").string();

  running_program desktop(start(QR_DESKTOP_PROGRAM, {"QR_REGISTRY_ROOT=" + registry.string()}));
  ASSERT_FALSE(gui_test::find_windows(frame_title, milliseconds(80000)).empty()) << "no frame";
  ASSERT_TRUE(gui_test::answer_message_box(box_title, "Return", gui_test::event_patience))
      << "the bad line was not reported";
  ::kill(desktop.pid(), SIGTERM);
  EXPECT_EQ(wait_end(desktop.pid()), 0);
  desktop.ended();

  std::ifstream aside(hive + ".damaged", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), damaged);
  std::ifstream in(hive, std::ios::binary);
  const std::string now{std::istreambuf_iterator<char>(in), {}};
  reg::key_node root;
  EXPECT_TRUE(reg::read_hive_text(now, root)) << now;
  EXPECT_NE(now.find("\"File1\"=sz:\"/home/ann/kept.qkp\""), std::string::npos) << now;
  EXPECT_NE(now.find("[SOFTWARE\\Quorlith\\Quorkeeper\\Window]"), std::string::npos)
      << "the placement at the end was stored: " << now;
}

// A settings file an editor saved with a byte-order mark and CR LF line ends is read as it
// is, and the user's changes go on being stored in it.
TEST_F(DesktopProgram, ASettingsFileWithAMarkAndCarriageReturnsIsReadAndKeptUp) {
  const std::string hive = "\xEF\xBB\xBF" + std::string(reg::hive_format_line) +
                           "\r\n[SOFTWARE\\Quorlith\\Quorkeeper\\Recent File List]\r\n"
                           "\"File1\"=sz:\"/home/ann/kept.qkp\"\r\n";
  const fsys::path registry = registry_with_user_hive("edited-registry", hive);
  running_program desktop(start(QR_DESKTOP_PROGRAM, {"QR_REGISTRY_ROOT=" + registry.string()}));
  ASSERT_FALSE(gui_test::find_windows(frame_title, milliseconds(80000)).empty()) << "no frame";
  ::kill(desktop.pid(), SIGTERM);
  EXPECT_EQ(wait_end(desktop.pid()), 0);
  desktop.ended();
  const std::string now = file_text(registry / "HKEY_CURRENT_USER.reg");
  EXPECT_NE(now.find("\"File1\"=sz:\"/home/ann/kept.qkp\""), std::string::npos) << now;
  EXPECT_NE(now.find("[SOFTWARE\\Quorlith\\Quorkeeper\\Window]"), std::string::npos)
      << "the placement at the end was stored: " << now;
}

// A settings file that is no settings file at all is named to the user and left as it was.
TEST_F(DesktopProgram, ASettingsFileThatIsNoSettingsFileIsReportedAndLeftAlone) {
  const std::string garbage = "these are not settings\n";
  const fsys::path registry = registry_with_user_hive("garbage-registry", garbage);
  running_program desktop(start(QR_DESKTOP_PROGRAM, {"QR_REGISTRY_ROOT=" + registry.string()}));
  ASSERT_FALSE(gui_test::find_windows(frame_title, milliseconds(80000)).empty()) << "no frame";
  ASSERT_TRUE(gui_test::answer_message_box(box_title, "Return", gui_test::event_patience))
      << "the unreadable settings file was not reported";
  ::kill(desktop.pid(), SIGTERM);
  EXPECT_EQ(wait_end(desktop.pid()), 0);
  desktop.ended();
  EXPECT_EQ(file_text(registry / "HKEY_CURRENT_USER.reg"), garbage);
}

// SIGTERM (a logout) while a modal dialog is up ends the program as File > Exit does: the
// dialog closed, the settings stored, status 0. Here the wizard, which the user's machine
// settings open at start-up.
TEST_F(DesktopProgram, EndsCleanlyOnSigtermWhileTheWizardIsOpen) {
  const fsys::path registry = registry_with_user_hive("wizard-registry", "");
  std::string hive = file_text(registry / "HKEY_LOCAL_MACHINE.reg");
  const std::string off = "\"Start_Wiz_Mode\"=dword:00000000";
  const size_t at = hive.find(off);
  ASSERT_NE(at, std::string::npos) << hive;
  hive.replace(at, off.size(), "\"Start_Wiz_Mode\"=dword:00000001");
  std::ofstream(registry / "HKEY_LOCAL_MACHINE.reg", std::ios::binary) << hive;

  running_program desktop(start(QR_DESKTOP_PROGRAM, {"QR_REGISTRY_ROOT=" + registry.string()}));
  ASSERT_FALSE(gui_test::find_windows("^Quorkeeper Wizard$", milliseconds(80000)).empty())
      << "no wizard";
  ::kill(desktop.pid(), SIGTERM);
  EXPECT_EQ(wait_end(desktop.pid()), 0);
  desktop.ended();
  EXPECT_NE(file_text(registry / "HKEY_CURRENT_USER.reg")
                .find("[SOFTWARE\\Quorlith\\Quorkeeper\\Window]"),
            std::string::npos)
      << "the frame's placement was stored at the end";
}

// A bus of its own where no service runs, and named objects of their own: what a program
// started with `environment` finds when the service is not there.
class no_service {
 public:
  explicit no_service(const std::string& name) {
    const fsys::path state = fsys::path(std::getenv("QR_HARNESS_STATE")) / name;
    fsys::remove_all(state);
    fsys::create_directories(state / "bus");
    std::ofstream(state / "bus.conf")
        << "<busconfig><type>session</type><listen>unix:dir=" << (state / "bus").string()
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
           "<allow own=\"*\"/><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
           "</policy></busconfig>";
    std::istringstream bus(
        gui_test::output_of({"dbus-daemon", "--fork", "--print-address=1", "--print-pid=1",
                             "--config-file=" + (state / "bus.conf").string()}));
    std::string address, bus_pid;
    std::getline(bus, address);
    std::getline(bus, bus_pid);
    if (address.empty() || bus_pid.empty()) return;
    bus_daemon_ = std::make_unique<running_program>(pid_t(std::stoi(bus_pid)));
    environment = {"QR_BUS_ADDRESS=" + address,
                   "QR_OBJECT_NAMESPACE=" + std::string(std::getenv("QR_OBJECT_NAMESPACE")) + "-" +
                       name};
  }
  bool ready() const { return bus_daemon_ != nullptr; }

  std::vector<std::string> environment;

 private:
  std::unique_ptr<running_program> bus_daemon_;
};

// Starts the desktop where no service runs and answers its tray's box that says so: the
// desktop's message 506 comes next.
bool desktop_without_service(const no_service& where, std::unique_ptr<running_program>& desktop) {
  desktop = std::make_unique<running_program>(start(QR_DESKTOP_PROGRAM, where.environment));
  // The tray it started cannot reach the service and says so; once it has gone, the desktop
  // stops waiting.
  return gui_test::answer_message_box("^Quorkeeper Service$", "Return", milliseconds(60000)) &&
         !gui_test::find_windows(box_title).empty();
}

TEST_F(DesktopProgram, WithoutTheServiceShowsMessage506AndNoFrame) {
  const no_service nowhere("no-service");
  ASSERT_TRUE(nowhere.ready());
  std::unique_ptr<running_program> desktop;
  ASSERT_TRUE(desktop_without_service(nowhere, desktop)) << "message 506";
  EXPECT_TRUE(gui_test::find_windows("^Quorkeeper - ", milliseconds(0)).empty());
  ASSERT_TRUE(gui_test::answer_message_box(box_title, "Return"));
  EXPECT_NE(wait_end(desktop->pid()), -1);
  desktop->ended();
  EXPECT_TRUE(gui_test::find_windows(frame_title, milliseconds(0)).empty());
}

// Asked to end (a logout's SIGTERM, a hang-up's SIGHUP) while a box shows before the frame
// came, the desktop ends at once with status 0, as it does from its frame.
class DesktopBoxEnd : public DesktopProgram, public ::testing::WithParamInterface<int> {};

TEST_P(DesktopBoxEnd, TheCannotConnectBoxEndsWithStatus0) {
  const no_service nowhere("no-service-end");
  ASSERT_TRUE(nowhere.ready());
  std::unique_ptr<running_program> desktop;
  ASSERT_TRUE(desktop_without_service(nowhere, desktop)) << "message 506";
  ::kill(desktop->pid(), GetParam());
  EXPECT_EQ(wait_end(desktop->pid()), 0);
  desktop->ended();
}

TEST_P(DesktopBoxEnd, TheAnotherInstanceBoxEndsWithStatus0) {
  running_program first(start(QR_DESKTOP_PROGRAM));
  ASSERT_FALSE(gui_test::find_windows(frame_title, milliseconds(80000)).empty()) << "no frame";
  running_program second(start(QR_DESKTOP_PROGRAM));
  const std::string second_pid = std::to_string(second.pid()) + "\n";
  ASSERT_TRUE(wait_until(
      [&] {
        for (const unsigned long id : gui_test::find_windows(box_title, milliseconds(0)))
          if (gui_test::output_of({"xdotool", "getwindowpid", std::to_string(id)}) == second_pid)
            return true;
        return false;
      },
      gui_test::event_patience))
      << "message 200";
  ::kill(second.pid(), GetParam());
  EXPECT_EQ(wait_end(second.pid()), 0);
  second.ended();
  ::kill(first.pid(), GetParam());
  EXPECT_EQ(wait_end(first.pid()), 0);
  first.ended();
}

INSTANTIATE_TEST_SUITE_P(Signals, DesktopBoxEnd, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& signal) {
                           return std::string(signal.param == SIGTERM ? "Sigterm" : "Sighup");
                         });

// A saved job under the harness's drive C:, and the job table the service keeps.
class CommandLineRun : public DesktopProgram {
 protected:
  void SetUp() override {
    DesktopProgram::SetUp();
    home_ = std::getenv("QR_HOME");
    drive_ = fsys::path(home_).parent_path().string();  // the drive C:
    fsys::create_directories(drive_ + "/cli/src");
    fsys::create_directories(drive_ + "/cli/sets");
    std::ofstream(drive_ + "/cli/src/a.txt") << "hello\n";
  }
  // A saved job backing up C:\cli\src\a.txt into C:\cli\sets\<name>.qk7.
  std::string write_job(const std::string& name) {
    const std::string path = drive_ + "/cli/" + name + ".qkp";
    std::ofstream(path) << "<?xml version=\"1.0\"?>\n<dataset>\n<bkpscript name=\"" << name
                        << "\" type=\"Normal\" operation=\"backup\" bkp_acl=\"0\" "
                           "partial_bck=\"0\"></bkpscript>\n<settings>\n<backup>\n"
                           "<destination>\n<writedevice>\ndisk://C:\\cli\\sets\\"
                        << name
                        << ".qk7\n</writedevice>\n</destination>\n</backup>\n</settings>\n"
                           "<inclusions>\nInclude:\n<path>\n<node checked=\"x\">\n"
                           "C:\\cli\\src\\a.txt\n</node>\n</path>\n</inclusions>\n"
                           "<abstractionlist>\n</abstractionlist>\n</dataset>\n";
    return path;
  }
  // The log paths of the live catalogue rows whose `column` is `value`.
  std::vector<std::string> logs_of(const std::string& value, const std::string& column) {
    std::vector<std::string> logs;
    for (const std::string& row :
         gui_test::table_rows(home_ + "/Data/JobsTable.dbf", {column, "LOG_PTH"}))
      if (row.starts_with(value + "|")) logs.push_back(row.substr(value.size() + 1));
    return logs;
  }
  // Waits until the job file `value` (or the set of another `column`) has exactly one row,
  // whose log is not `earlier`; that log.
  std::string one_row_after(const std::string& value, const std::string& earlier,
                            const std::string& column = "SCRIPT_PTH") {
    std::vector<std::string> logs;
    const bool found = wait_until(
        [&] {
          logs = logs_of(value, column);
          return logs.size() == 1 && logs.front() != earlier;
        },
        milliseconds(60000));
    if (!found) ADD_FAILURE() << logs.size() << " rows for " << value;
    return found ? logs.front() : std::string();
  }
  // Starts the user's tray and waits for it, as a scheduled or scripted run finds it.
  static void start_tray() {
    const pid_t tray = start(QR_MONITOR_PROGRAM, {}, {control::monitor_quiet_switch});
    ASSERT_GT(tray, 0);
    ASSERT_TRUE(wait_until(tray_ready, milliseconds(80000)));
    ::waitpid(tray, nullptr, WNOHANG);
  }
  // Waits for the clock to pass the second it shows now: logs are named by the second their
  // job started, so a run again starts in a later one.
  static void next_second() {
    const auto now = [] {
      return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    };
    const auto started = now();
    wait_until([&] { return now() > started; }, milliseconds(2000));
  }
  // Runs quorkeeper with `args`, watching that no window whose title matches `windows`
  // appears meanwhile; its exit status.
  int run_without_window(const std::vector<std::string>& args,
                         const std::string& windows = "^Quorkeeper") {
    running_program run(start(QR_DESKTOP_PROGRAM, {}, args));
    int status = 0;
    std::string seen;
    wait_until(
        [&] {
          for (const unsigned long id : gui_test::find_windows(windows, milliseconds(0)))
            seen += gui_test::output_of({"xdotool", "getwindowname", std::to_string(id)});
          return ::waitpid(run.pid(), &status, WNOHANG) == run.pid();
        },
        milliseconds(60000));
    run.ended();
    EXPECT_EQ(seen, "") << "windows appeared";
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The job file at `path` cut to half its length; its path.
  static std::string cut_short(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    in.close();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text.substr(0, text.size() / 2);
    return path;
  }
  std::string home_, drive_;
};

TEST_F(CommandLineRun, ASavedJobRunsWithNoWindowAndAgainLeavesOneRow) {
  start_tray();
  const std::string job = write_job("cli_job");
  EXPECT_EQ(run_without_window({job}), 0);
  const std::string first = one_row_after(job, {});
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(fsys::exists(drive_ + "/cli/sets/cli_job.qk7"));
  next_second();
  EXPECT_EQ(run_without_window({job}), 0);
  EXPECT_FALSE(one_row_after(job, first).empty()) << "the second run replaces the first row";
}

// "backup_dest PATH DESTINATION" backs up a folder whose name holds a quote and an "&" into
// the destination; run again, its set's row is replaced.
TEST_F(CommandLineRun, ABackupOfOnePathGoesToTheDestinationGiven) {
  start_tray();
  const std::string source = drive_ + "/cli/odd \"name\" & co";
  fsys::create_directories(source);
  std::ofstream(source + "/b.txt") << "odd\n";
  const std::string set_url = "disk://C:\\cli\\sets\\Quorkeeper Shell.qk7";
  // Such a job is the user's own backup, not a scheduled one: the tray shows its progress
  // and its end ("Quorkeeper Service"). The desktop itself shows nothing.
  const std::string desktop_windows = "^Quorkeeper($| - )";
  EXPECT_EQ(run_without_window({"backup_dest", source, "C:\\cli\\sets"}, desktop_windows), 0);
  const std::string first = one_row_after(set_url, {}, "BKPSET_PTH");
  ASSERT_FALSE(first.empty());
  // The job's row comes before its log's closing lines (the totals) are written out.
  std::string log;
  const bool totals = wait_until(
      [&] {
        std::ifstream log_file(home_ + "/logs/" + first.substr(first.rfind('\\') + 1));
        log.assign(std::istreambuf_iterator<char>(log_file), {});
        return log.find("Total files backed up: ") != std::string::npos;
      },
      gui_test::event_patience);
  EXPECT_TRUE(totals && log.find("Total files backed up: 1,") != std::string::npos) << log;
  int lint = -1;
  gui_test::output_of({"xmllint", "--noout", home_ + "/scripts/backup/Quorkeeper Shell.qkp"},
                      &lint);
  EXPECT_EQ(lint, 0);
  // The run copy, named by its job key, is gone once the job has ended.
  EXPECT_TRUE(wait_until(
      [&] {
        for (const auto& entry : fsys::directory_iterator(home_))
          if (std::regex_match(entry.path().filename().string(), std::regex("[0-9a-f]{8}\\.xml")))
            return false;
        return true;
      },
      gui_test::event_patience));
  next_second();
  EXPECT_EQ(run_without_window({"backup_defa", source, "C:\\cli\\sets"}, desktop_windows), 0);
  EXPECT_FALSE(one_row_after(set_url, first, "BKPSET_PTH").empty());
}

// Each command line that names no valid job shows its message, no frame, and ends.
TEST_F(CommandLineRun, InvalidCommandLinesShowTheirMessageAndNoFrame) {
  const std::string job = write_job("cli_valid");
  const std::string cut = cut_short(write_job("cli_cut"));
  const std::vector<std::vector<std::string>> lines = {
      {"backup"},                                  // 496
      {"restore", job},                            // 498
      {"backupverify", drive_ + "/cli/none.qkp"},  // 499
      {"Backup"},                                  // 500
      {cut},                                       // a job file cut short
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(line[0]);
    running_program run(start(QR_DESKTOP_PROGRAM, {}, line));
    ASSERT_FALSE(gui_test::find_windows(box_title, milliseconds(80000)).empty()) << line[0];
    EXPECT_TRUE(gui_test::find_windows(frame_title, milliseconds(0)).empty()) << line[0];
    EXPECT_TRUE(gui_test::answer_message_box(box_title, "Return")) << line[0];
    EXPECT_EQ(wait_end(run.pid()), 1) << "the program ends, telling that no job ran";
    run.ended();
  }
}

// While the user has the desktop open, a command line still runs its job (beside the open
// program, with no window of its own) and ends with status 0; a damaged job shows why and
// ends with 1. The open desktop goes on as it was.
TEST_F(CommandLineRun, AJobRunsBesideAnOpenDesktop) {
  start_tray();
  running_program desktop(start(QR_DESKTOP_PROGRAM));
  ASSERT_FALSE(gui_test::find_windows(frame_title, milliseconds(80000)).empty()) << "no frame";
  const std::string job = write_job("cli_beside");
  EXPECT_EQ(run_without_window({job}, "^Quorkeeper$"), 0);
  EXPECT_FALSE(one_row_after(job, {}).empty());

  const std::string cut = cut_short(write_job("cli_beside_cut"));
  running_program run(start(QR_DESKTOP_PROGRAM, {}, {cut}));
  ASSERT_TRUE(gui_test::answer_message_box(box_title, "Return", milliseconds(80000)));
  EXPECT_EQ(wait_end(run.pid()), 1);
  run.ended();
  EXPECT_TRUE(logs_of(cut, "SCRIPT_PTH").empty()) << "no job ran";

  EXPECT_EQ(::kill(desktop.pid(), 0), 0) << "the open desktop keeps running";
  EXPECT_EQ(gui_test::find_windows(frame_title, milliseconds(0)).size(), 1u);
  ::kill(desktop.pid(), SIGTERM);
  EXPECT_EQ(wait_end(desktop.pid()), 0);
  desktop.ended();
}

// A set file named on the command line is imported; an enciphered one only once its key was
// given: Cancel starts nothing.
TEST_F(CommandLineRun, AnEncipheredSetAsksForItsKey) {
  start_tray();
  blowfish cipher;
  ASSERT_EQ(cipher.set_key("key", 3), result_ok);
  bundle::volume_fields fields;
  fields.windir = "C:\\windows";
  fields.job_key = "6b21af17";
  uint8_t payload[bundle::volume_header_size];
  bundle::build_volume_header(fields, &cipher, payload);
  const std::string set = drive_ + "/cli/keyed.qk7";
  std::ofstream(set, std::ios::binary)
      << std::string(bundle::header_size, '\0')
      << std::string(reinterpret_cast<const char*>(payload), sizeof payload);
  const std::string prompt = "^Encrypted Backup Job$";
  {
    running_program run(start(QR_DESKTOP_PROGRAM, {}, {set}));
    ASSERT_TRUE(gui_test::answer_message_box(prompt, "Escape", milliseconds(80000)));
    EXPECT_EQ(wait_end(run.pid()), 1) << "Cancel starts nothing";
    run.ended();
  }
  running_program run(start(QR_DESKTOP_PROGRAM, {}, {set}));
  ASSERT_TRUE(gui_test::answer_message_box(prompt, "k", milliseconds(80000)));  // the key
  ASSERT_TRUE(gui_test::answer_message_box(prompt, "Return"));
  EXPECT_EQ(wait_end(run.pid()), 0) << "with its key the import was handed to the engine";
  run.ended();
  EXPECT_TRUE(gui_test::find_windows(frame_title, milliseconds(0)).empty());
}

// The start-up trace ends with the start-up, unless "log" asked for the whole run.
TEST_F(CommandLineRun, LogKeepsTheTraceGoingToTheEnd) {
  for (const bool log : {false, true}) {
    SCOPED_TRACE(log ? "log" : "no log");
    const std::string state = drive_ + (log ? "/state-log" : "/state-plain");
    std::vector<std::string> args{"backup"};
    if (log) args.insert(args.begin(), "log");
    running_program run(start(QR_DESKTOP_PROGRAM, {"XDG_STATE_HOME=" + state}, args));
    ASSERT_TRUE(gui_test::answer_message_box(box_title, "Return", milliseconds(80000)));
    EXPECT_EQ(wait_end(run.pid()), 1);
    run.ended();
    std::ifstream file(state + "/quorkeeper/quorkeeper.dbg");
    const std::string trace{std::istreambuf_iterator<char>(file), {}};
    EXPECT_NE(trace.find("Connecting to engine"), std::string::npos) << trace;
    EXPECT_NE(trace.find("No command-line job run"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("Exiting") != std::string::npos, log) << trace;
  }
}

// Deleting the two newest logs in the logs view removes their files, marks their records in
// logs.db and blanks their jobs' LOG_PTH in the catalogue.
TEST_F(CommandLineRun, DeletingTwoLogsInTheLogsView) {
  start_tray();
  std::vector<std::string> logs;
  for (const char* name : {"cli_del1", "cli_del2"}) {
    const std::string job = write_job(name);
    next_second();
    ASSERT_EQ(run_without_window({job}), 0);
    logs.push_back(one_row_after(job, {}));
    ASSERT_FALSE(logs.back().empty());
  }
  const auto file_of = [&](const std::string& log) {
    return home_ + "/logs/" + log.substr(log.rfind('\\') + 1);
  };
  const std::string history = home_ + "/logs/" + log_history_name;
  const auto listed = [&](const std::string& log) {
    bool opened = false;
    for (const log_entry& e : read_log_history(history, opened))
      if (e.log_path == log) return true;
    return false;
  };
  // The engine appends a job's record once the job has ended.
  ASSERT_TRUE(
      wait_until([&] { return listed(logs[0]) && listed(logs[1]); }, gui_test::event_patience));
  for (const std::string& log : logs) ASSERT_TRUE(fsys::exists(file_of(log))) << log;

  running_program desktop(start(QR_DESKTOP_PROGRAM));
  const auto frames = gui_test::find_windows(frame_title, milliseconds(80000));
  ASSERT_FALSE(frames.empty());
  const std::string frame = std::to_string(frames.front());
  // The view bar's Logs button, then the newest row (where the frame's first placement puts
  // them, as scripts/screens.sh clicks them), and the one below it with the keyboard.
  // The program takes the clicks in order: the view is shown before the row is clicked.
  // On a loaded display the first clicks can come before the frame has settled where its
  // placement puts it, and miss; the gesture is made again until the question comes up.
  bool asked = false;
  for (int attempt = 0; attempt < 5 && !asked; ++attempt) {
    gui_test::output_of({"xdotool", "windowraise", frame, "mousemove", "--window", frame, "395",
                         "60", "click", "1", "mousemove", "--window", frame, "200", "164", "click",
                         "1"});
    ASSERT_TRUE(gui_test::answer_message_box(frame_title, "shift+Down"));
    ASSERT_TRUE(gui_test::answer_message_box(frame_title, "alt+d"));
    asked = gui_test::answer_message_box(box_title, "Return", milliseconds(8000));  // Yes
  }
  ASSERT_TRUE(asked) << "the logs view never asked to delete";
  EXPECT_TRUE(
      wait_until([&] { return !listed(logs[0]) && !listed(logs[1]); }, gui_test::event_patience));
  for (const std::string& log : logs) {
    EXPECT_FALSE(fsys::exists(file_of(log))) << log;
    EXPECT_TRUE(logs_of(log, "LOG_PTH").empty()) << "LOG_PTH still names " << log;
  }
  for (const char* name : {"cli_del1", "cli_del2"})
    EXPECT_EQ(logs_of(drive_ + "/cli/" + name + ".qkp", "SCRIPT_PTH"), std::vector<std::string>{""})
        << name << ": its row stays, its log reference blank";
  ::kill(desktop.pid(), SIGTERM);
  EXPECT_EQ(wait_end(desktop.pid()), 0);
  desktop.ended();
}

}  // namespace
}  // namespace qr::desktop
