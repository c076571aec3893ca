// Programs started detached: by absolute path, with exactly their argument vector, outliving
// their starter, and never left behind as the starter's zombies.

#include "platform/process/program_start.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/tests/temp_folder.h"

namespace qr::proc {
namespace {

using qr::testing::read_file;

// Waits up to ten seconds for a file to hold something.
std::string wait_for_content(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    const std::string text = read_file(path);
    if (!text.empty()) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

// A program that writes its arguments, each followed by a zero byte, to `out` and then a
// final line "done": a recorder standing for the viewer.
std::string write_recorder(const qr::testing::temp_folder& folder, const std::string& out) {
  const std::string path = folder.path() + "/recorder";
  std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << out
                      << ".tmp'\necho done >> '" << out << ".tmp'\nmv '" << out << ".tmp' '"
                      << out << "'\n";
  ::chmod(path.c_str(), 0755);
  return path;
}

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += a + '\0';
  return text + "done\n";
}

TEST(ProgramStart, ArgumentsArriveExactlyAndNothingIsLeftToReap) {
  qr::testing::temp_folder folder;
  const std::string out = folder.path() + "/args";
  const std::string recorder = write_recorder(folder, out);
  const std::vector<std::string> args{"two words", "$(touch pwned)", "a;b|c", "'\"", "-x", "",
                                      "*"};
  const int pid = start_detached(recorder, args);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(wait_for_content(out), joined(args));
  // The intermediate child was reaped and the program is not ours to reap.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_FALSE(std::ifstream(folder.path() + "/pwned").good());
}

TEST(ProgramStart, RefusesRelativeNamesAndReportsProgramsThatCannotRun) {
  EXPECT_EQ(start_detached("sh", {"-c", "true"}), -1);  // never a PATH search
  EXPECT_EQ(start_detached("./recorder", {}), -1);
  EXPECT_EQ(start_detached("", {}), -1);
  EXPECT_EQ(start_detached("/nonexistent/program", {}), -1);
  qr::testing::temp_folder folder;
  const std::string not_executable = folder.path() + "/plain";
  std::ofstream(not_executable) << "#!/bin/sh\n";
  EXPECT_EQ(start_detached(not_executable, {}), -1);
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(ProgramStart, TheStartedProgramOutlivesItsStarter) {
  qr::testing::temp_folder folder;
  const std::string out = folder.path() + "/late";
  const std::string pid_file = folder.path() + "/starter";
  const pid_t starter = ::fork();
  if (starter == 0) {
    // The starter ends at once; the program writes only after it has gone.
    const int pid = start_detached("/bin/sh", {"-c", "sleep 0.3; echo $PPID > '" + out + "'"});
    std::ofstream(pid_file) << pid;
    ::_exit(pid > 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(starter, &status, 0), starter);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const std::string text = wait_for_content(out);
  ASSERT_FALSE(text.empty());
  // Adopted by init or a subreaper, not by the starter that is gone.
  EXPECT_NE(std::atoi(text.c_str()), starter);
}

TEST(ProgramStart, TheViewerTakesThePathAsItsOnlyArgument) {
  qr::testing::temp_folder folder;
  const std::string out = folder.path() + "/viewed";
  ::setenv("QR_VIEWER", write_recorder(folder, out).c_str(), 1);
  ASSERT_EQ(open_with_viewer("/tmp/a log; rm -rf ~.txt"), 0);
  EXPECT_EQ(wait_for_content(out), joined({"/tmp/a log; rm -rf ~.txt"}));
  std::remove(out.c_str());
  ASSERT_EQ(open_with_viewer("--help"), 0);
  EXPECT_EQ(wait_for_content(out), joined({"./--help"}));
  ::setenv("QR_VIEWER", "/nonexistent/viewer", 1);
  EXPECT_EQ(open_with_viewer("/tmp/x"), -1);
  ::unsetenv("QR_VIEWER");
}

}  // namespace
}  // namespace qr::proc
