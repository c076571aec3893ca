// tapeconf as a user starts it, under the harness's display: a table it cannot read is
// reported in a box of its own and Cancel leaves the file as it was; a path on no drive of
// the drive map is refused with a message; the exit status tells whether a table was saved.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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
  explicit tapeconf_run(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(QR_TAPECONF_PROGRAM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execv(QR_TAPECONF_PROGRAM, argv.data());
      ::_exit(127);
    }
  }
  ~tapeconf_run() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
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

}  // namespace
}  // namespace qr::tapeconf_ui
