// quorkeeper with a job on its command line, under the harness: a command line that names no
// valid job shows its message and ends without a frame.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "desktop/harness/gui_probe.h"

namespace qr::desktop {
namespace {

using std::chrono::milliseconds;
namespace fsys = std::filesystem;

// Runs the program with `args` in the background; its exit status.
std::future<int> run_desktop(const std::vector<std::string>& args) {
  // The program's path goes first as argv[0], so `{"restore", job}` becomes three entries.
  std::vector<std::string> argv{QR_DESKTOP_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  // The lambda copies `argv`, since it outlives this function's locals. The test thread stays free
  // to answer the message box meanwhile, and the future's destructor waits for the run to finish.
  return std::async(std::launch::async, [argv] {
    // Stays -1 unless `output_of` sets it.
    int status = -1;
    gui_test::output_of(argv, &status);
    return status;
  });
}

// False once `patience` runs out; the exit status is left unread in the future.
bool ended(std::future<int>& run, milliseconds patience = milliseconds(60000)) {
  return run.wait_for(patience) == std::future_status::ready;
}

class CommandLineRun : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::getenv("QR_HOME");
    // With QR_HOME at /h/c/qk this gives /h/c, so /h/c/cli/src is the program's C:\cli\src.
    drives_ = fsys::path(home_).parent_path().string();  // drive C:
    fsys::create_directories(drives_ + "/cli/src");
    fsys::create_directories(drives_ + "/cli/sets");
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // program starts.
    std::ofstream(drives_ + "/cli/src/a.txt") << "hello\n";
  }
  // A saved job backing up C:\cli\src\a.txt into C:\cli\sets\<name>.qk7.
  std::string write_job(const std::string& name) {
    const std::string path = drives_ + "/cli/" + name + ".qkp";
    // `name` goes into the XML unescaped, so it must hold none of its special characters. The
    // included node has to match the file `SetUp` writes.
    std::ofstream(path) << "<?xml version=\"1.0\"?>\n<dataset>\n"
                           "<bkpscript name=\"" << name << "\" type=\"Normal\" "
                           "operation=\"backup\" bkp_acl=\"0\" partial_bck=\"0\"></bkpscript>\n"
                           "<settings>\n<backup>\n<destination>\n<writedevice>\n"
                           "disk://C:\\cli\\sets\\" << name << ".qk7\n"
                           "</writedevice>\n</destination>\n</backup>\n</settings>\n"
                           "<inclusions>\nInclude:\n<path>\n<node checked=\"x\">\n"
                           "C:\\cli\\src\\a.txt\n</node>\n</path>\n</inclusions>\n"
                           "<abstractionlist>\n</abstractionlist>\n</dataset>\n";
    return path;
  }
  std::string home_, drives_;
};

TEST_F(CommandLineRun, InvalidCommandLinesShowTheirMessageAndNoFrame) {
  // A job file that exists, so "restore" is not refused merely for a missing file.
  const std::string job = write_job("cli_valid");
  const std::vector<std::vector<std::string>> lines = {
      {"backup"},                                   // 496
      {"restore", job},                             // 498
      {"backupverify", drives_ + "/cli/none.qkp"},  // 499
      {"Backup"},                                   // 500
  };
  // One run at a time: the boxes share a title, so two at once could not be told apart.
  for (const auto& line : lines) {
    std::future<int> run = run_desktop(line);
    EXPECT_TRUE(gui_test::answer_message_box("^Quorkeeper$", "Return", milliseconds(60000)))
        << line.front();
    EXPECT_TRUE(ended(run)) << line.front();
    // Looks once without waiting. The pattern needs the " - " of a frame's title, which the box's
    // bare "Quorkeeper" lacks.
    EXPECT_TRUE(gui_test::find_windows("^Quorkeeper - ", milliseconds(0)).empty());
  }
}

}  // namespace
}  // namespace qr::desktop
