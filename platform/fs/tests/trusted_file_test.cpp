// Files a program acts on of its own accord: a configuration file is taken only when it is its
// reader's own or root's, of one name, written by its owner alone and reached with no link; a
// trace is appended only to the writer's own file, and root's only in a folder root alone
// writes. Each refusal says why, and changes nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/fs/trusted_file.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::fs {
namespace {

namespace fsys = std::filesystem;

class TrustedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path();
    fsys::create_directories(root_ + "/conf");
    ::chmod((root_ + "/conf").c_str(), 0755);
    kept_umask_ = ::umask(022);
  }
  void TearDown() override { ::umask(kept_umask_); }
  std::string path(const std::string& name) const { return root_ + "/conf/" + name; }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::trunc) << text;
  }

  qr::testing::temp_folder dir_;
  std::string root_;
  mode_t kept_umask_ = 022;
};

bool root() { return ::geteuid() == 0; }

TEST_F(TrustedFile, AConfigurationFileIsTakenOnlyWhenItsReaderMayTrustIt) {
  struct config_case {
    const char* what;
    std::function<void()> make;
    guard_verdict verdict;
    bool only_as_root;
  };
  const config_case cases[] = {
      {"its own file", [] {}, guard_verdict::ok, false},
      {"missing", [this] { ::unlink(path("a.ini").c_str()); },
       guard_verdict::missing, false},
      {"a link", [this] {
         ::rename(path("a.ini").c_str(), path("b.ini").c_str());
         ::symlink("b.ini", path("a.ini").c_str());
       }, guard_verdict::link, false},
      {"a link on the way", [this] {
         ::rename((root_ + "/conf").c_str(), (root_ + "/real").c_str());
         ::symlink("real", (root_ + "/conf").c_str());
       }, guard_verdict::link, false},
      {"a named pipe", [this] {
         ::unlink(path("a.ini").c_str());
         ::mkfifo(path("a.ini").c_str(), 0644);
       }, guard_verdict::wrong_kind, false},
      {"written by its group", [this] { ::chmod(path("a.ini").c_str(), 0664); },
       guard_verdict::shared_write, false},
      {"a second name", [this] {
         ::link(path("a.ini").c_str(), path("b.ini").c_str());
       }, guard_verdict::more_links, false},
      {"another user's", [this] { ::chown(path("a.ini").c_str(), 65534, 65534); },
       guard_verdict::foreign_owner, true},
  };
  for (const config_case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.only_as_root && !root()) continue;
    if (fsys::is_symlink(root_ + "/conf")) {
      ::unlink((root_ + "/conf").c_str());
      ::rename((root_ + "/real").c_str(), (root_ + "/conf").c_str());
    }
    for (const char* name : {"a.ini", "b.ini"}) ::unlink(path(name).c_str());
    write("a.ini", "[R]\nk=1\n");
    c.make();
    guard_result why;
    const int fd = open_configuration_file(path("a.ini"), why);
    EXPECT_EQ(why.verdict, c.verdict) << guard_message(why, path("a.ini"));
    EXPECT_EQ(fd >= 0, c.verdict == guard_verdict::ok);
    if (fd >= 0) ::close(fd);
  }
  // A relative path would be taken from the current folder: refused.
  guard_result why;
  EXPECT_LT(open_configuration_file("conf/a.ini", why), 0);
  EXPECT_EQ(why.verdict, guard_verdict::failed);
}

TEST_F(TrustedFile, ATraceIsAppendedOnlyToTheWritersOwnFile) {
  const std::string trace = path("trace.txt");
  guard_result why;
  EXPECT_LT(open_trace_file(trace, false, why), 0) << "made without being asked";
  EXPECT_EQ(why.verdict, guard_verdict::missing);
  for (const char* line : {"one\n", "two\n"}) {
    const int fd = open_trace_file(trace, true, why);
    ASSERT_GE(fd, 0) << guard_message(why, trace);
    ASSERT_EQ(::write(fd, line, 4), 4);
    ::close(fd);
  }
  std::ifstream in(trace);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one\ntwo\n");

  // A link in the trace's place is never followed, and what it points at stays as it was.
  write("kept.txt", "kept\n");
  ::unlink(trace.c_str());
  ASSERT_EQ(::symlink("kept.txt", trace.c_str()), 0);
  EXPECT_LT(open_trace_file(trace, true, why), 0);
  EXPECT_EQ(why.verdict, guard_verdict::link);
  ::unlink(trace.c_str());
  if (!root()) return;
  // Root's trace: never another user's file, never in a folder others may make names in.
  write("trace.txt", "theirs\n");
  ASSERT_EQ(::chown(trace.c_str(), 65534, 65534), 0);
  EXPECT_LT(open_trace_file(trace, true, why), 0);
  EXPECT_EQ(why.verdict, guard_verdict::foreign_owner);
  ::unlink(trace.c_str());
  ::chmod((root_ + "/conf").c_str(), 01777);
  EXPECT_LT(open_trace_file(trace, true, why), 0);
  EXPECT_EQ(why.verdict, guard_verdict::shared_write);
  EXPECT_FALSE(fsys::exists(trace)) << "made in a folder others write";
}

}  // namespace
}  // namespace qr::fs
