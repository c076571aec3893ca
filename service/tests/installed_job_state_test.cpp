// The engine's job state and the service's instance mark against members of the installed
// layout: a member reads the job state and changes no word of it, runs its job as itself
// whatever it tries on the state, and neither holds nor takes the mark that keeps a second
// service from starting.

#include <sys/mman.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/job_state.h"
#include "platform/sync/object_folder.h"
#include "platform/sync/object_name.h"
#include "platform/sync/segment.h"
#include "platform/sync/semaphore.h"
#include "service/tests/installed_layout_fixture.h"

namespace qr::host {
namespace {

constexpr char instance_mark[] = "QrHostService";

// What a member's process met: its exit code.
enum member_outcome : int {
  refused = 0,           // the kernel refused the write access asked for
  written = 1,           // the word was written
  read_failed = 2,       // the state could not be read
  other_failure = 4,
};

class InstalledJobState : public InstalledLayout {
 protected:
  void SetUp() override {
    InstalledLayout::SetUp();
    if (IsSkipped()) return;
    ::setenv("QR_OBJECT_NAMESPACE", env_["QR_OBJECT_NAMESPACE"].c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("QR_OBJECT_NAMESPACE");
    InstalledLayout::TearDown();
  }

  // Runs `body` as `user` in the layout; its exit code (-1 when a signal ended it).
  template <class Body>
  int member_run(const std::string& user, Body body) {
    const pid_t child = child_in_layout(env_["QR_INSTALLED_NAMESPACE"], uid(user), users_gid(),
                                        [&] { ::_exit(body()); });
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // An object's file in the service's folder.
  std::string file_of(const char* name) {
    return env_["QR_SERVICE_OBJECTS"] + "/" + sync::object_file_name(name);
  }
  std::string job_state_file() { return file_of(engine::job_state_mapping_name); }
};

// The job state's place in its segment, by word.
off_t word_offset(size_t offset_in_state) {
  return off_t(sync::detail::data_offset + offset_in_state);
}

// The member reads the job state as the desktop and the tray do, and tries to write a word of
// it with the value it has (nothing changes, whoever wins).
TEST_F(InstalledJobState, AMemberReadsTheJobStateAndWritesNoWordOfIt) {
  const struct {
    const char* word;
    size_t offset;
  } words[] = {
      {"the job's identity", offsetof(engine::job_state, CurJobInfo) + offsetof(_QR_JOBINFO, ljobid)},
      {"the initialised word", offsetof(engine::job_state, gInitialized)},
      {"the stop flag", offsetof(engine::job_state, StopImmed)},
  };
  for (const auto& w : words) {
    const int outcome = member_run("qrmember1", [&] {
      const int reader = ::open(job_state_file().c_str(), O_RDONLY | O_CLOEXEC);
      int32_t initialised = 0;
      if (reader < 0 ||
          ::pread(reader, &initialised, sizeof initialised,
                  word_offset(offsetof(engine::job_state, gInitialized))) != sizeof initialised ||
          initialised != 1)
        return int(read_failed);
      const int fd = ::open(job_state_file().c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) return errno == EACCES ? int(refused) : int(other_failure);
      int32_t value = 0;
      if (::pread(fd, &value, sizeof value, word_offset(w.offset)) != sizeof value)
        return int(other_failure);
      return ::pwrite(fd, &value, sizeof value, word_offset(w.offset)) == sizeof value
                 ? int(written)
                 : int(refused);
    });
    EXPECT_EQ(outcome, refused) << w.word;
  }
  struct stat st {};
  ASSERT_EQ(::stat(job_state_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A member that keeps writing root's id into the job's identity word while its job starts
// (when it can open the state for writing at all) gets a job that runs as itself.
TEST_F(InstalledJobState, AMembersJobRunsAsTheMemberWhateverTheMemberWritesIntoTheState) {
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  const off_t identity =
      word_offset(offsetof(engine::job_state, CurJobInfo) + offsetof(_QR_JOBINFO, ljobid));
  const pid_t writer = child_in_layout(
      env_["QR_INSTALLED_NAMESPACE"], uid("qrmember1"), users_gid(), [&] {
        const int fd = ::open(job_state_file().c_str(), O_RDWR | O_CLOEXEC);
        const char note = fd < 0 ? 'r' : 'w';
        (void)!::write(ready[1], &note, 1);
        if (fd < 0) return;
        const int32_t root = 0;
        for (;;) (void)!::pwrite(fd, &root, sizeof root, identity);
      });
  ::close(ready[1]);
  char note = 0;
  ASSERT_EQ(::read(ready[0], &note, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(note, 'r') << "the member opened the job state for writing";

  run_backup("6a3b4d00", "qrmember1");
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  struct stat st {};
  ASSERT_EQ(::stat((work_ + "/sets/6a3b4d00.qk7").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid("qrmember1"));
}

// The member can neither open the service's instance mark nor, while the service is down,
// make one of its own under its name that the next start would take for a running service:
// the name is in the service's folder, where only root makes names; what the member makes
// with the library is its own, in its own folder.
TEST_F(InstalledJobState, AMemberNeitherHoldsNorPlantsTheInstanceMarkAndTheServiceRestarts) {
  const auto hold_mark = [&](bool plant) {
    int ready[2];
    (void)!::pipe2(ready, O_CLOEXEC);
    const std::string mark_file = file_of(instance_mark);
    const pid_t holder = child_in_layout(
        env_["QR_INSTALLED_NAMESPACE"], uid("qrmember1"), users_gid(), [&] {
          sync::semaphore mark;
          char note = 'r';
          if (!plant) {
            note = sync::succeeded(mark.open(instance_mark, sync::object_home::service)) ? 'h' : 'r';
          } else if (::open(mark_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666) >= 0) {
            note = 'h';  // a name in the service's folder
          } else if (sync::succeeded(mark.create(instance_mark, 0, 1))) {
            note = 'o';  // its own, elsewhere
          }
          (void)!::write(ready[1], &note, 1);
          for (;;) ::pause();
        });
    ::close(ready[1]);
    char note = 0;
    (void)!::read(ready[0], &note, 1);
    ::close(ready[0]);
    return std::pair(holder, note);
  };
  const auto end_child = [](pid_t child) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  };

  // While the service runs, its mark is closed to the member.
  const auto [opener, opened] = hold_mark(false);
  EXPECT_EQ(opened, 'r') << "the member holds the service's instance mark";

  // The service ends; the member tries to make a mark under the name and holds its own.
  const pid_t service = host_pid();
  const int ended = int(::syscall(SYS_pidfd_open, service, 0));
  ASSERT_GE(ended, 0);
  ASSERT_EQ(::kill(service, SIGTERM), 0);
  pollfd gone{ended, POLLIN, 0};
  ASSERT_EQ(::poll(&gone, 1, 120000), 1);
  ::close(ended);
  const auto [planter, planted] = hold_mark(true);
  EXPECT_EQ(planted, 'o') << "the member made a name in the service's folder, or none of its own";
  struct stat st {};
  EXPECT_NE(::stat(file_of(instance_mark).c_str(), &st), 0) << "the stopped service left its mark";

  const command_result restarted = layout("restart " + state_);
  EXPECT_EQ(restarted.status, 0) << restarted.output;
  ASSERT_EQ(::stat(file_of(instance_mark).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  end_child(opener);
  end_child(planter);
}

}  // namespace
}  // namespace qr::host
