// tapeconf as a user starts it, under the harness's display: a table it cannot read is
// reported in a box of its own and Cancel leaves the file as it was; a path on no drive of
// the drive map is refused with a message; the exit status tells whether a table was saved.
// Ended by a logout (SIGTERM) or a hang-up (SIGHUP) with an edit not saved, it asks nothing,
// ends cleanly and keeps the edit, which the next start offers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "desktop/harness/gui_probe.h"
#include "tapeconf/table_editor.h"

namespace qr::tapeconf_ui {
namespace {

using std::chrono::milliseconds;
namespace fsys = std::filesystem;

const std::string dialog_title = "^Tape drive setup editor$";

// The program started with `args`; its exit status, or -1 when it had to be ended.
class tapeconf_run {
 public:
  // `error_log`: where its standard error goes, when named.
  explicit tapeconf_run(const std::vector<std::string>& args, const std::string& error_log = {}) {
    std::vector<char*> argv{const_cast<char*>(QR_TAPECONF_PROGRAM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (!error_log.empty()) {
        const int log = ::open(error_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (log < 0 || ::dup2(log, STDERR_FILENO) < 0) ::_exit(126);
      }
      ::execv(QR_TAPECONF_PROGRAM, argv.data());
      ::_exit(127);
    }
  }
  ~tapeconf_run() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  int status() {
    int status = 0;
    const bool ended = gui_test::wait_until(
        [&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, milliseconds(60000));
    if (!ended) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
};

std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class TapeconfProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::string(std::getenv("QR_HARNESS_STATE")) + "/drives/tapeconf-program";
    fsys::remove_all(folder_);
    fsys::create_directories(folder_);
  }
  std::string folder_;
};

TEST_F(TapeconfProgram, ADamagedTableIsReportedAndCancelLeavesItAsItWas) {
  const std::string table = folder_ + "/drives.xml";
  const std::string damaged =
      "<?xml version=\"1.0\"?>\n<user_table><tapedrive_list><tape_drive mfg=\"HP\" "
      "blocktype=\"any\"><name>Kept</name></tape_drive><tape_drive mfg=\"IBM\" addr";
  std::ofstream(table, std::ios::binary) << damaged;
  tapeconf_run run({table});
  ASSERT_TRUE(gui_test::answer_message_box(std::string("^") + load_problem_caption + "$", "Return", milliseconds(60000)))
      << "no word that the table could not be read";
  ASSERT_TRUE(gui_test::answer_message_box(dialog_title, "Escape"));
  EXPECT_EQ(run.status(), 1) << "nothing was saved";
  EXPECT_EQ(bytes_of(table), damaged);
}

TEST_F(TapeconfProgram, APathOnNoDriveIsRefusedWithAMessage) {
  tapeconf_run run({"/proc/no-drive/drives.xml"});
  ASSERT_TRUE(gui_test::answer_message_box(dialog_title, "Return", milliseconds(60000)));
  EXPECT_EQ(run.status(), 1);
  EXPECT_TRUE(gui_test::find_windows(dialog_title, milliseconds(0)).empty());
}

// The files below the user's state folder where tapeconf keeps edits it was ended in.
std::vector<fsys::path> kept_edits() {
  const fsys::path folder = fsys::path(std::getenv("XDG_STATE_HOME")) / "quorkeeper/tapeconf";
  std::vector<fsys::path> files;
  std::error_code ignored;
  for (const auto& entry : fsys::directory_iterator(folder, ignored)) files.push_back(entry.path());
  return files;
}

// What the sanitizers said in a program's standard error.
std::string sanitizer_reports(const std::string& log) {
  static const std::regex report(R"((ERROR|WARNING): \w+Sanitizer|runtime error:|SUMMARY: )");
  std::string found;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);)
    if (std::regex_search(line, report)) found += line + "\n";
  return found;
}

// Ended from outside: a logout (SIGTERM) or a hang-up (SIGHUP).
class TapeconfEnd : public TapeconfProgram, public ::testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(Signals, TapeconfEnd, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& signal) {
                           return std::string(signal.param == SIGTERM ? "Sigterm" : "Sighup");
                         });

// Its box that the path is on no drive, ended from outside: status 0, as for every end asked.
TEST_P(TapeconfEnd, TheNoDriveBoxEndsWithStatus0) {
  tapeconf_run run({"/proc/no-drive/drives.xml"});
  ASSERT_FALSE(gui_test::find_windows(dialog_title, milliseconds(60000)).empty());
  ::kill(run.pid(), GetParam());
  EXPECT_EQ(run.status(), 0);
}

TEST_P(TapeconfEnd, ALogoutKeepsTheEditsUnaskedAndTheNextStartOffersThem) {
  std::error_code ignored;
  fsys::remove_all(fsys::path(std::getenv("XDG_STATE_HOME")) / "quorkeeper/tapeconf", ignored);
  const std::string table = folder_ + "/drives.xml";
  const std::string saved =
      "<?xml version=\"1.0\"?>\n<user_table><tapedrive_list><tape_drive mfg=\"HP\" "
      "blocktype=\"any\"><name>Kept</name></tape_drive></tapedrive_list></user_table>\n";
  std::ofstream(table, std::ios::binary) << saved;
  const std::string log = folder_ + "/tapeconf.err";
  {
    tapeconf_run run({table}, log);
    const auto dialogs = gui_test::find_windows(dialog_title, milliseconds(60000));
    ASSERT_FALSE(dialogs.empty());
    // The entry's name, changed and not saved.
    gui_test::output_of({"xdotool", "windowraise", std::to_string(dialogs.front()), "mousemove",
                         "--window", std::to_string(dialogs.front()), "600", "20", "click",
                         "--repeat", "3", "1"});
    gui_test::output_of({"xdotool", "sleep", "0.5", "type", "--delay", "50", "Renamed"});
    ::kill(run.pid(), GetParam());
    EXPECT_EQ(run.status(), 0);
  }
  EXPECT_EQ(sanitizer_reports(log), "");
  EXPECT_EQ(bytes_of(table), saved) << "the table itself is left as it was";
  const std::vector<fsys::path> kept = kept_edits();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(bytes_of(kept.front()).find("Renamed"), std::string::npos) << bytes_of(kept.front());

  // The next start offers them; Yes takes them up, and OK saves them over the table.
  tapeconf_run again({table}, log);
  // The box bears the program's title too, and comes over the dialog: the newer window.
  ASSERT_TRUE(gui_test::wait_until(
      [] { return gui_test::find_windows(dialog_title, milliseconds(0)).size() == 2; },
      milliseconds(60000)))
      << "the kept edits were not offered";
  const auto both = gui_test::find_windows(dialog_title, milliseconds(0));
  const std::string box = std::to_string(*std::max_element(both.begin(), both.end()));
  gui_test::output_of({"xdotool", "windowraise", box, "windowfocus", box, "key", "alt+y"});
  ASSERT_TRUE(gui_test::wait_until(
      [] { return gui_test::find_windows(dialog_title, milliseconds(0)).size() == 1; },
      milliseconds(60000)));
  // OK, bottom right (the keyboard is in a field of the entry's page, which takes Return).
  const std::string dialog = std::to_string(gui_test::find_windows(dialog_title).front());
  gui_test::output_of({"xdotool", "windowraise", dialog, "mousemove", "--window", dialog, "833",
                       "530", "sleep", "0.5", "click", "1"});
  EXPECT_EQ(again.status(), 0);
  EXPECT_NE(bytes_of(table).find("Renamed"), std::string::npos) << bytes_of(table);
  EXPECT_TRUE(kept_edits().empty()) << "saved, the kept edits go";
}

}  // namespace
}  // namespace qr::tapeconf_ui
