// The progress window and the job-end notice of the real tray under the harness (Xvfb,
// trayer, private bus, real QrHost): a backup of a few hundred MB started through the bus opens
// the window, its counters rise and it ends with "Completed" and a notice; Pause holds the
// job's counters and Resume completes it; Stop ends it aborted; a scheduled job's window
// closes without an end box. And notices, in this process: two stand 10 px apart at the
// bottom right of the work area, and a click sends one down.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "control/control_client.h"
#include "desktop/harness/gui_probe.h"
#include "desktop/harness/window_watch.h"
#include "desktop/harness/wx_session.h"
#include "monitor/job_end_notice.h"
#include "monitor/monitor_texts.h"
#include "monitor/tray_widgets.h"
#include "platform/fs/tests/held_reads.h"

namespace qr::monitor {
namespace {

using std::chrono::milliseconds;
namespace fsys = std::filesystem;

constexpr int data_files = 8;
constexpr size_t data_file_bytes = 32u << 20;  // 256 MB in all

using gui_test::wait_until;

// xwininfo's view of a window: its place on the screen and its size, or nothing once it has
// gone (its complaint then matches none of the lines read).
struct geometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool found = false;
};

geometry geometry_of(unsigned long window) {
  geometry g;
  const std::string command = "xwininfo -id " + std::to_string(window) + " 2>&1";
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) return g;
  char line[256];
  while (std::fgets(line, sizeof line, out)) {
    std::sscanf(line, " Absolute upper-left X: %d", &g.x);
    std::sscanf(line, " Absolute upper-left Y: %d", &g.y);
    std::sscanf(line, " Width: %d", &g.width);
    if (std::sscanf(line, " Height: %d", &g.height) == 1) g.found = true;
  }
  ::pclose(out);
  return g;
}

int screen_height() {
  FILE* out = ::popen("xdpyinfo | grep dimensions", "r");
  int width = 0, height = 0;
  if (out) {
    char line[256];
    if (std::fgets(line, sizeof line, out)) std::sscanf(line, " dimensions: %dx%d", &width, &height);
    ::pclose(out);
  }
  return height;
}

// The tray program, started and ended by the test.
class tray_process {
 public:
  tray_process() {
    pid_ = ::fork();
    if (pid_ == 0) {
      char quiet[] = "/Quiet";
      char* argv[] = {const_cast<char*>(QR_MONITOR_PROGRAM), quiet, nullptr};
      ::execv(QR_MONITOR_PROGRAM, argv);
      ::_exit(127);
    }
  }
  // Ended with SIGTERM (a logout): the exit status (0: it ended cleanly and, in a sanitizer
  // build, leaked nothing of ours), or -1 when it had to be killed.
  int end() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = -1;
    const bool ended = gui_test::wait_until(
        [&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, gui_test::event_patience);
    if (!ended) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~tray_process() { end(); }
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

const std::string end_box = std::string("^") + app_title + "$";
const std::string running_title = "Progress$";

class ProgressWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The data: files of bytes that do not compress, under the harness's drive C:.
    const fsys::path data = drive_c() / "progress-data";
    if (fsys::exists(data_file(data_files - 1))) return;
    fsys::create_directories(data);
    std::mt19937_64 random(42);
    std::vector<uint64_t> block((1u << 20) / sizeof(uint64_t));
    for (int f = 0; f < data_files; ++f) {
      std::ofstream out(data / ("part" + std::to_string(f) + ".bin"), std::ios::binary);
      for (size_t written = 0; written < data_file_bytes; written += 1u << 20) {
        for (auto& word : block) word = random();
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(1u << 20));
      }
    }
  }

  void SetUp() override {
    ASSERT_TRUE(caller_.connect());
    ASSERT_TRUE(wait_until([&] { return !job_running(); }, milliseconds(60000)));
    icons_before_ = gui_test::tray_icons().size();
    tray_ = std::make_unique<tray_process>();
    ASSERT_TRUE(gui_test::wait_for_tray_icons(icons_before_, gui_test::event_patience));
  }

  void TearDown() override {
    if (job_running()) caller_.JobStop(0);
    wait_until([&] { return !job_running(); }, milliseconds(60000));
    if (tray_->running()) {
      EXPECT_EQ(tray_->end(), 0);
    }
    // The sets take room; no later test reads them.
    fsys::remove_all(drive_c() / "sets");
  }

  static fsys::path drive_c() { return fsys::path(std::getenv("QR_HARNESS_STATE")) / "drives"; }
  static std::string data_file(int n) {
    return (drive_c() / "progress-data" / ("part" + std::to_string(n) + ".bin")).string();
  }

  // Starts a backup of the data through the bus, as `activity` ("backup", or "schedule" as the
  // scheduler starts its jobs).
  void start_backup(const std::string& activity) {
    static unsigned serial = 0;
    char key[9];
    std::snprintf(key, sizeof key, "%08x", unsigned(::time(nullptr)) + (serial++ << 24));
    const std::string set = std::string("Progress") + key;
    std::ofstream(fsys::path(std::getenv("QR_HOME")) / (std::string(key) + ".xml"))
        << "<?xml version=\"1.0\"?>\r\n<dataset><bkpscript operation=\"backup\" name=\"" << set
        << "\"/><writedevice>disk://C:\\sets\\" << set
        << ".qk7</writedevice><operations compress_files=\"N\"/><inclusions><path><s>C:<s "
           "checked=\"1\">progress-data</s></s></path></inclusions></dataset>\r\n";
    _QR_JOBINFO job{};
    std::snprintf(job.activity, sizeof job.activity, "%s", activity.c_str());
    std::snprintf(job.xmlfile, sizeof job.xmlfile, "~x/%s.xml", key);
    job.showProgress = 1;
    ASSERT_EQ(caller_.JobStart(job), control::s_ok) << caller_.last_error();
  }

  bool job_running() {
    _QR_STATUS s{};
    return caller_.GetStatus(s) == control::s_ok && s.JobInProgress != 0;
  }
  _QR_JOBSTATUS status() {
    _QR_JOBSTATUS s{};
    caller_.JobGetStatus(s);
    return s;
  }
  // Waits for the job to have processed some of its bytes.
  void wait_for_bytes() {
    ASSERT_TRUE(wait_until([&] { return status().bytes_processed > 0; }, milliseconds(60000)));
  }
  void wait_for_end() {
    ASSERT_TRUE(wait_until([&] { return !job_running(); }, milliseconds(120000)));
  }

  control::client caller_;
  size_t icons_before_ = 0;
  std::unique_ptr<tray_process> tray_;
};

TEST_F(ProgressWindow, ABackupOpensItsCountersRiseAndItEndsCompletedWithANotice) {
  gui_test::window_watch shown;
  ASSERT_TRUE(shown.watching());
  start_backup("backup");
  EXPECT_FALSE(gui_test::find_windows(running_title).empty());
  wait_for_bytes();
  const int64_t first = status().bytes_processed;
  EXPECT_TRUE(wait_until([&] { return status().bytes_processed > first; }, milliseconds(60000)));
  wait_for_end();
  EXPECT_EQ(status().jobComplete, 1);
  EXPECT_EQ(status().bytes_finished, int64_t(data_files) * int64_t(data_file_bytes));
  EXPECT_FALSE(gui_test::find_windows("^Completed$").empty());
  // The notice stands a few seconds: it is looked for among the windows shown meanwhile.
  EXPECT_TRUE(shown.seen("^Backup operation has completed\\.$"));
  EXPECT_TRUE(gui_test::answer_message_box(end_box, "Return"));
}

TEST_F(ProgressWindow, PauseHoldsTheCountersAndResumeCompletesTheJob) {
  start_backup("backup");
  ASSERT_FALSE(gui_test::find_windows(running_title).empty());
  wait_for_bytes();
  ASSERT_TRUE(gui_test::answer_message_box(running_title, "alt+p"));
  // The pause takes hold at the next block; from then on nothing moves.
  std::this_thread::sleep_for(milliseconds(1000));
  const _QR_JOBSTATUS paused = status();
  std::this_thread::sleep_for(milliseconds(2000));
  const _QR_JOBSTATUS later = status();
  EXPECT_EQ(later.bytes_processed, paused.bytes_processed);
  EXPECT_EQ(later.files_processed, paused.files_processed);
  EXPECT_EQ(later.jobComplete, 0);
  EXPECT_TRUE(job_running());
  ASSERT_TRUE(gui_test::answer_message_box(running_title, "alt+r"));
  wait_for_end();
  EXPECT_EQ(status().jobComplete, 1);
  EXPECT_TRUE(gui_test::answer_message_box(end_box, "Return"));
}

TEST_F(ProgressWindow, StopThenStopImmediatelyEndsTheJobAborted) {
  // The job is held in the middle of its data while the window's buttons are pressed, so the
  // stop surely comes before its end.
  qr::testing::held_reads hold;
  if (!hold.watch(data_file(data_files / 2))) GTEST_SKIP() << "holding a read needs root";
  gui_test::window_watch shown;
  ASSERT_TRUE(shown.watching());
  start_backup("backup");
  ASSERT_FALSE(gui_test::find_windows(running_title).empty());
  ASSERT_TRUE(hold.hold_read(1, milliseconds(120000)));
  ASSERT_TRUE(gui_test::answer_message_box(running_title, "alt+s"));
  ASSERT_TRUE(gui_test::answer_message_box("^Operation Paused$", "alt+s"));
  ASSERT_TRUE(gui_test::answer_message_box("^Confirm$", "Return"));
  hold.release();
  wait_for_end();
  EXPECT_EQ(status().jobComplete, 4);
  EXPECT_FALSE(gui_test::find_windows("^Aborted$").empty());
  EXPECT_TRUE(shown.seen("^Backup operation aborted\\.$"));
  EXPECT_TRUE(gui_test::answer_message_box(end_box, "Return"));
}

// A logout while Stop's Confirm is open over Operation Paused: both are ended, innermost
// first (No, then Resume: the job goes on), and the tray ends cleanly.
TEST_F(ProgressWindow, SigtermWithConfirmOverOperationPausedEndsTheTrayCleanly) {
  qr::testing::held_reads hold;
  if (!hold.watch(data_file(data_files / 2))) GTEST_SKIP() << "holding a read needs root";
  start_backup("backup");
  ASSERT_FALSE(gui_test::find_windows(running_title).empty());
  ASSERT_TRUE(hold.hold_read(1, milliseconds(120000)));
  ASSERT_TRUE(gui_test::answer_message_box(running_title, "alt+s"));
  ASSERT_TRUE(gui_test::answer_message_box("^Operation Paused$", "alt+s"));
  ASSERT_FALSE(gui_test::find_windows("^Confirm$").empty());
  EXPECT_EQ(tray_->end(), 0);
  // Resumed, not stopped: the job goes on once its read is let go.
  hold.release();
  wait_for_end();
  EXPECT_EQ(status().jobComplete, 1);
}

TEST_F(ProgressWindow, AScheduledJobsWindowClosesWithoutAnEndBox) {
  // The job's last file is held until its window has been seen.
  qr::testing::held_reads hold;
  const bool held = hold.watch(data_file(data_files - 1));
  gui_test::window_watch shown;
  ASSERT_TRUE(shown.watching());
  start_backup("schedule");
  if (held) {
    ASSERT_TRUE(hold.hold_read(1, milliseconds(120000)));
  }
  ASSERT_FALSE(gui_test::find_windows(running_title).empty());
  hold.release();
  wait_for_end();
  EXPECT_EQ(status().jobComplete, 1);
  // The notice comes; the window goes, and no end box opens.
  EXPECT_TRUE(shown.seen("^Backup operation has completed\\.$"));
  EXPECT_TRUE(wait_until(
      [] {
        return gui_test::find_windows(running_title, milliseconds(0)).empty() &&
               gui_test::find_windows("^Completed$", milliseconds(0)).empty();
      },
      milliseconds(60000)));
  EXPECT_TRUE(gui_test::find_windows(end_box, milliseconds(3000)).empty());
}

// Runs `probe` (which looks at the display through outside tools, slow on a loaded machine)
// beside the event loop, which keeps the notices moving meanwhile; its result.
template <class Probe>
auto while_pumping(gui_test::wx_session& wx, Probe probe) {
  auto result = std::async(std::launch::async, probe);
  wx.pump_until([&] { return result.wait_for(milliseconds(0)) == std::future_status::ready; },
                milliseconds(120000));
  return result.get();
}

void click(unsigned long window, int x, int y) {
  ASSERT_EQ(std::system(("xdotool mousemove --window " + std::to_string(window) + " " +
                         std::to_string(x) + " " + std::to_string(y) + " click 1")
                            .c_str()),
            0);
}

// The progress window's file and device labels: an "&" in a name is shown, never taken as the
// mnemonic of the label; a name too wide for the label is cut in its middle.
TEST(PathText, AnAmpersandInANameIsShownAndALongNameCutInTheMiddle) {
  gui_test::wx_session wx;
  ASSERT_TRUE(wx.started());
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Path text");
  auto* label =
      new wxStaticText(frame, wxID_ANY, "", wxDefaultPosition, wxSize(500, -1), wxST_NO_AUTORESIZE);
  frame->Show();
  show_path_text(label, "C:\\R&D\\notes & plans.txt");
  EXPECT_EQ(label->GetLabelText(), "C:\\R&D\\notes & plans.txt");
  label->SetSize(wxSize(300, -1));
  show_path_text(label, "C:\\R&D\\" + std::string(200, 'x') + "\\end & more.txt");
  const wxString cut = label->GetLabelText();
  EXPECT_TRUE(cut.StartsWith("C:\\R&D")) << cut;
  EXPECT_TRUE(cut.EndsWith("end & more.txt")) << cut;
  EXPECT_LT(cut.length(), 200u) << cut;
  frame->Destroy();
}

TEST(JobEndNotice, TwoStackTenPixelsApartAtTheBottomRightAndAClickSendsOneDown) {
  gui_test::wx_session wx;
  ASSERT_TRUE(wx.started());
  // Long enough to be looked at on a loaded machine; the clicks end them.
  job_end_notice::raise("First notice", notice_normal, 60);
  job_end_notice::raise("Second notice", notice_error, 60);
  const auto first = while_pumping(wx, [] { return gui_test::find_windows("^First notice$"); });
  const auto second = while_pumping(wx, [] { return gui_test::find_windows("^Second notice$"); });
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  // Risen to their full height, both stand on the bottom edge of the work area (no panel
  // reserves one under the harness: the screen's).
  geometry a, b;
  ASSERT_TRUE(while_pumping(wx, [&] {
    return wait_until(
        [&] {
          a = geometry_of(first.front());
          b = geometry_of(second.front());
          return a.height == 150 && b.height == 150;
        },
        gui_test::event_patience);
  }));
  const int bottom = screen_height();
  EXPECT_EQ(a.y + a.height, bottom);
  EXPECT_EQ(b.y + b.height, bottom);
  EXPECT_EQ(a.width, 150);
  EXPECT_EQ((a.x + a.width) - (b.x + b.width), 10);
  EXPECT_EQ(job_end_notice::open_notices(), 2);

  // A click on the first, in the strip the second does not cover: long before its minute is
  // over it sinks and goes, while the second still stands at its full height.
  click(first.front(), a.width - 4, 20);
  ASSERT_TRUE(while_pumping(wx, [&] {
    return wait_until(
        [&] { return gui_test::find_windows("^First notice$", milliseconds(0)).empty(); },
        gui_test::event_patience);
  }));
  EXPECT_EQ(while_pumping(wx, [&] { return geometry_of(second.front()).y; }), b.y);

  click(second.front(), 20, 20);
  EXPECT_TRUE(
      wx.pump_until([] { return job_end_notice::open_notices() == 0; }, gui_test::event_patience));
}

}  // namespace
}  // namespace qr::monitor
