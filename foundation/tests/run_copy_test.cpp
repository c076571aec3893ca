// The run copies of job scripts: a key's copy, once made, is that job's until it goes; a second
// hand-over under the same key (a run-now chosen in the same second) makes none in its place.

#include "foundation/run_copy.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/registry/tests/temp_folder.h"

namespace qr {
namespace {

int script_of(const std::string& text) {
  const int fd = ::memfd_create("script", MFD_CLOEXEC);
  (void)!::write(fd, text.data(), text.size());
  return fd;
}

std::string read_all(int fd) {
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  return text;
}

TEST(RunCopy, AKeysCopyIsNeverReplaced) {
  const testing::temp_folder home;
  ::setenv("QR_HOME", home.path().c_str(), 1);
  const int first = script_of("the first job's script");
  const int second = script_of("the second job's script");
  EXPECT_EQ(make_run_copy("6a3b0001", first, 1 << 20), run_copy_made::made);
  EXPECT_EQ(make_run_copy("6a3b0001", second, 1 << 20), run_copy_made::not_made);
  const int copy = open_run_copy("6a3b0001");
  ASSERT_GE(copy, 0);
  EXPECT_EQ(read_all(copy), "the first job's script");
  ::close(copy);
  remove_run_copy("6a3b0001");
  EXPECT_EQ(make_run_copy("6a3b0001", second, 1 << 20), run_copy_made::made);
  remove_run_copy("6a3b0001");
  ::close(first);
  ::close(second);
  ::unsetenv("QR_HOME");
}

}  // namespace
}  // namespace qr
