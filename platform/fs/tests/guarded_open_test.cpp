// Opening in folders others may write: links at any step, pipes, foreign owners and hard
// links are refused at once, and a refused open changes nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/fs/guarded_open.h"
#include "platform/fs/tests/pipe_release.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::fs {
namespace {

namespace fsys = std::filesystem;

// Runs `work` in a child process in which openat2 answers ENOSYS, as on a kernel without it,
// and returns what it returned (or why it could not run).
std::string without_openat2(const std::function<std::string()>& work) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    std::string result;
    open_how how{};
    how.flags = O_PATH;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      result = "the filter was refused";
    else if (::syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how) >= 0 || errno != ENOSYS)
      result = "openat2 still answers";
    else
      result = work();
    const ssize_t written = ::write(out[1], result.data(), result.size());
    ::_exit(written == ssize_t(result.size()) ? 0 : 1);
  }
  ::close(out[1]);
  std::string result;
  char chunk[4096];
  for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) result.append(chunk, size_t(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return result;
}

class GuardedOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path();
    fsys::create_directories(root_ + "/shared/inner");
    fsys::create_directories(root_ + "/private");
    std::ofstream(root_ + "/shared/inner/file.txt") << "shared";
    std::ofstream(root_ + "/private/secret.txt") << "secret";
    base_ = ::open((root_ + "/shared").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(base_, 0);
  }
  void TearDown() override {
    if (base_ >= 0) ::close(base_);
  }
  std::string read_all(int fd) {
    std::string text(64, '\0');
    const ssize_t n = ::read(fd, text.data(), text.size());
    ::close(fd);
    text.resize(n > 0 ? size_t(n) : 0);
    return text;
  }

  qr::testing::temp_folder dir_;
  std::string root_;
  int base_ = -1;
};

TEST_F(GuardedOpen, EachPlantedEntryIsRefusedWithItsReason) {
  // A link as the file, a link as a folder on the way, ".." out of the base, a pipe (which a
  // plain open would wait on for ever), a folder where a file is asked.
  ASSERT_EQ(::symlink((root_ + "/private/secret.txt").c_str(),
                      (root_ + "/shared/inner/link.txt").c_str()), 0);
  ASSERT_EQ(::symlink((root_ + "/private").c_str(), (root_ + "/shared/folder-link").c_str()), 0);
  ASSERT_EQ(::mkfifo((root_ + "/shared/inner/pipe").c_str(), 0600), 0);
  struct planted {
    const char* name;
    int flags;
    guard_verdict verdict;
  } cases[] = {
      {"inner/link.txt", O_RDONLY, guard_verdict::link},
      {"inner/link.txt", O_WRONLY | O_CREAT | O_TRUNC, guard_verdict::link},
      {"folder-link/secret.txt", O_RDONLY, guard_verdict::link},
      {"folder-link/new.txt", O_WRONLY | O_CREAT, guard_verdict::link},
      {"../private/secret.txt", O_RDONLY, guard_verdict::link},
      {"inner/pipe", O_RDONLY, guard_verdict::wrong_kind},
      {"inner/pipe", O_WRONLY | O_APPEND, guard_verdict::wrong_kind},
      {"inner/pipe", O_RDWR, guard_verdict::wrong_kind},
      {"inner", O_RDONLY, guard_verdict::wrong_kind},
      {"inner/missing.txt", O_RDONLY, guard_verdict::missing},
  };
  for (const planted& c : cases) {
    SCOPED_TRACE(c.name);
    guard_result why;
    EXPECT_EQ(guarded_openat(base_, c.name, c.flags, entry_rule{}, why), -1);
    EXPECT_EQ(why.verdict, c.verdict);
    EXPECT_NE(guard_message(why, c.name).find(c.name), std::string::npos);
  }
  EXPECT_FALSE(fsys::exists(root_ + "/private/new.txt"));
  std::ifstream secret(root_ + "/private/secret.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(secret), {}), "secret");
}

// A kernel without openat2 (or a sandbox that refuses it) is walked one step at a time: each
// planted entry is refused there as openat2 refuses it, with the same reason and message. A
// link on the way is a link (ELOOP), and the message never describes what it leads to.
TEST_F(GuardedOpen, WithoutOpenat2EachStepIsRefusedAlike) {
  ASSERT_EQ(::symlink((root_ + "/private").c_str(), (root_ + "/shared/folder-link").c_str()), 0);
  ASSERT_EQ(::symlink((root_ + "/private/secret.txt").c_str(),
                      (root_ + "/shared/inner/link.txt").c_str()), 0);
  ASSERT_EQ(::mkfifo((root_ + "/private/pipe").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((root_ + "/shared/inner/pipe").c_str(), 0600), 0);
  const entry_rule file{}, folder{entry_kind::folder};
  struct planted {
    const char* name;
    int flags;
    const entry_rule& rule;
    guard_verdict verdict;
    int error;
  } cases[] = {
      {"folder-link/secret.txt", O_RDONLY, file, guard_verdict::link, ELOOP},
      {"folder-link/pipe", O_RDONLY, file, guard_verdict::link, ELOOP},
      {"folder-link/new.txt", O_WRONLY | O_CREAT, file, guard_verdict::link, ELOOP},
      {"folder-link", O_RDONLY, folder, guard_verdict::link, ELOOP},
      {"inner/link.txt", O_RDONLY, file, guard_verdict::link, ELOOP},
      {"inner/pipe", O_RDONLY, file, guard_verdict::wrong_kind, 0},
      {"inner", O_RDONLY, file, guard_verdict::wrong_kind, 0},
      {"inner/file.txt/below", O_RDONLY, file, guard_verdict::wrong_kind, ENOTDIR},
      {"inner/missing.txt", O_RDONLY, file, guard_verdict::missing, ENOENT},
      {"inner/file.txt", O_RDONLY, file, guard_verdict::ok, 0},
  };
  // Each case's verdict, errno and message, one line each.
  const auto outcomes = [&] {
    std::string lines = "\n";
    for (const planted& c : cases) {
      guard_result why;
      const int fd = guarded_openat(base_, c.name, c.flags, c.rule, why);
      if (fd >= 0) ::close(fd);
      lines += std::string(c.name) + ": " + std::to_string(int(why.verdict)) + " " +
               std::to_string(why.error) + " " + guard_message(why, c.name) + "\n";
    }
    return lines;
  };
  const std::string direct = outcomes();
  for (const planted& c : cases) {
    const std::string expected = std::string(c.name) + ": " + std::to_string(int(c.verdict)) +
                                 " " + std::to_string(c.error) + " ";
    EXPECT_NE(direct.find("\n" + expected), std::string::npos) << expected << "\n" << direct;
  }
  EXPECT_EQ(without_openat2(outcomes), direct);
  EXPECT_FALSE(fsys::exists(root_ + "/private/new.txt"));
}

TEST_F(GuardedOpen, PipeMessageNamesWhatStoodThere) {
  ASSERT_EQ(::mkfifo((root_ + "/shared/pipe").c_str(), 0600), 0);
  guard_result why;
  EXPECT_EQ(guarded_openat(base_, "pipe", O_RDONLY, entry_rule{}, why), -1);
  EXPECT_EQ(guard_message(why, "logs/error.log"),
            "logs/error.log is a named pipe, not the file or folder expected: it was not opened.");
}

TEST_F(GuardedOpen, OwnFilesAndFoldersOpenAndCreate) {
  guard_result why;
  EXPECT_EQ(read_all(guarded_openat(base_, "inner/file.txt", O_RDONLY, entry_rule{}, why)),
            "shared");
  const int made = guarded_openat(base_, "inner/made.txt", O_WRONLY | O_CREAT | O_EXCL,
                                  entry_rule{}, why, 0640);
  ASSERT_GE(made, 0) << guard_message(why, "made");
  ::close(made);
  EXPECT_EQ(fsys::status(root_ + "/shared/inner/made.txt").permissions() & fsys::perms::all,
            fsys::perms::owner_read | fsys::perms::owner_write | fsys::perms::group_read);
  const int folder =
      guarded_openat(base_, "inner", O_RDONLY, entry_rule{entry_kind::folder}, why);
  EXPECT_GE(folder, 0);
  ::close(folder);
}

TEST_F(GuardedOpen, RuleChecksOwnerSharedWritingAndSecondNames) {
  ASSERT_EQ(::chmod((root_ + "/shared/inner/file.txt").c_str(), 0664), 0);
  guard_result why;
  entry_rule rule;
  rule.owner = ::geteuid() + 1;
  EXPECT_EQ(guarded_openat(base_, "inner/file.txt", O_RDONLY, rule, why), -1);
  EXPECT_EQ(why.verdict, guard_verdict::foreign_owner);
  EXPECT_EQ(why.owner, ::geteuid());
  rule.owner = ::geteuid();
  rule.owner_writes_alone = true;
  EXPECT_EQ(guarded_openat(base_, "inner/file.txt", O_RDONLY, rule, why), -1);
  EXPECT_EQ(why.verdict, guard_verdict::shared_write);

  // A hard link to a file elsewhere: refused where the rule asks for one name, and a refused
  // open with O_TRUNC leaves the other file whole.
  ASSERT_EQ(::link((root_ + "/private/secret.txt").c_str(), (root_ + "/shared/hard.txt").c_str()),
            0);
  entry_rule one_name;
  one_name.single_link = true;
  EXPECT_EQ(guarded_openat(base_, "hard.txt", O_WRONLY | O_TRUNC, one_name, why), -1);
  EXPECT_EQ(why.verdict, guard_verdict::more_links);
  EXPECT_EQ(fsys::file_size(root_ + "/private/secret.txt"), 6u);
}

TEST_F(GuardedOpen, MakeFolderSetsItsModeAndRefusesAPlantedOne) {
  guard_result why;
  const int made = guarded_make_folder(base_, "logs", 02770, entry_rule{}, why);
  ASSERT_GE(made, 0) << guard_message(why, "logs");
  struct stat st {};
  ASSERT_EQ(::fstat(made, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 02770u);
  ::close(made);
  // Existing: opened as it is, mode untouched.
  ASSERT_EQ(::chmod((root_ + "/shared/logs").c_str(), 0750), 0);
  const int again = guarded_make_folder(base_, "logs", 02770, entry_rule{}, why);
  ASSERT_GE(again, 0);
  ::close(again);
  EXPECT_EQ(fsys::status(root_ + "/shared/logs").permissions() & fsys::perms::all,
            fsys::perms(0750));
  // A link in its place is refused and left alone.
  ASSERT_EQ(::symlink((root_ + "/private").c_str(), (root_ + "/shared/System").c_str()), 0);
  EXPECT_EQ(guarded_make_folder(base_, "System", 0755, entry_rule{}, why), -1);
  EXPECT_EQ(why.verdict, guard_verdict::link);
  EXPECT_TRUE(fsys::is_symlink(root_ + "/shared/System"));
  EXPECT_EQ(fsys::status(root_ + "/private").permissions() & fsys::perms::all,
            fsys::status(root_ + "/shared/inner").permissions() & fsys::perms::all);
}

TEST_F(GuardedOpen, HostPathIsWalkedFromTheRootWithoutLinks) {
  guard_result why;
  EXPECT_EQ(read_all(guarded_open(root_ + "/shared/inner/file.txt", O_RDONLY, entry_rule{}, why)),
            "shared");
  ASSERT_EQ(::symlink((root_ + "/shared").c_str(), (root_ + "/via").c_str()), 0);
  EXPECT_EQ(guarded_open(root_ + "/via/inner/file.txt", O_RDONLY, entry_rule{}, why), -1);
  EXPECT_EQ(why.verdict, guard_verdict::link);
}

TEST_F(GuardedOpen, RegularFileOpenFollowsLinksButNeverWaits) {
  // A user's own program: a link it made is followed; a pipe, device or folder is refused at
  // once, for reading and for writing, and the message names what stood there.
  ASSERT_EQ(::symlink((root_ + "/shared/inner/file.txt").c_str(), (root_ + "/own-link").c_str()),
            0);
  ASSERT_EQ(::mkfifo((root_ + "/pipe").c_str(), 0600), 0);
  struct entry {
    std::string path;
    int flags;
    guard_verdict verdict;
    const char* message;
  } cases[] = {
      {root_ + "/own-link", O_RDONLY, guard_verdict::ok, ""},
      {root_ + "/pipe", O_RDONLY, guard_verdict::wrong_kind, " is a named pipe, not the file"},
      {root_ + "/pipe", O_WRONLY, guard_verdict::wrong_kind, " is a named pipe, not the file"},
      {"/dev/null", O_RDONLY, guard_verdict::wrong_kind, " is a device, not the file"},
      {root_ + "/private", O_RDONLY, guard_verdict::wrong_kind, " is a folder, not a file"},
      {root_ + "/absent", O_RDONLY, guard_verdict::missing, " does not exist."},
  };
  for (const entry& c : cases) {
    SCOPED_TRACE(c.path);
    guard_result why;
    bool waited = false;
    const int fd = qr::testing::read_bounded(
        root_ + "/pipe", [&] { return open_regular_file(c.path, c.flags, why); }, waited);
    EXPECT_FALSE(waited) << "the open waited on the pipe";
    EXPECT_EQ(why.verdict, c.verdict);
    if (c.verdict == guard_verdict::ok) {
      EXPECT_EQ(read_all(fd), "shared");
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_NE(guard_message(why, c.path).find(c.path + c.message), std::string::npos)
          << guard_message(why, c.path);
    }
  }
}

}  // namespace
}  // namespace qr::fs
