// The folders named objects live in: the service makes and checks its own, a user's programs
// use only a folder of the user's that nobody else may write, the service's users open its
// objects only from a folder that root (or they themselves) own and nobody else may write,
// and a service thread that took another user's identity still makes the service's objects.
// Serving is for the whole process, so each case that serves runs in a child of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/registry/tests/temp_folder.h"
#include "platform/sync/event.h"
#include "platform/sync/object_folder.h"
#include "platform/sync/object_name.h"
#include "platform/sync/tests/child_process.h"
#include "platform/sync/tests/object_namespace.h"

namespace qr::sync {
namespace {

constexpr uid_t other_user = 65534;

class ObjectFolders : public test::object_namespace_test {
 protected:
  qr::testing::temp_folder runtime_, base_;
  const std::string service_ = base_.path() + "/objects";
  test::scoped_variable service_folder_{"QR_SERVICE_OBJECTS", service_};
  test::scoped_variable runtime_folder_{"XDG_RUNTIME_DIR", runtime_.path()};
};

TEST_F(ObjectFolders, TheServiceMakesItsFolderRootsAndOpenToReadOnly) {
  const pid_t child = test::start_child([&] {
    if (!serve_objects().empty()) return 10;
    event presence;
    if (presence.create("presence", reset_mode::manual, false) != status::ok) return 11;
    struct stat st {};
    if (::stat((service_ + "/" + object_file_name("presence")).c_str(), &st) != 0) return 12;
    return own_object_folder() == service_ ? 0 : 13;
  });
  EXPECT_EQ(test::child_exit_code(child), 0);
  struct stat st {};
  ASSERT_EQ(::stat(service_.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// A folder another user owns or may write, or a link where the folder should be: the service
// says which and why and changes nothing; its users open nothing there.
TEST_F(ObjectFolders, TheServiceRefusesAFolderAnotherUserOwnsOrMayWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user's needs root";
  const struct {
    const char* what;
    uid_t owner;
    mode_t mode;
    bool link;
    const char* said;
  } cases[] = {
      {"another user's", other_user, 0755, false, "belongs to uid 65534"},
      {"writable by all", 0, 0777, false, "may be written by its group or by other users"},
      {"writable by the group", 0, 0775, false, "may be written by its group or by other users"},
      {"a link", 0, 0755, true, "is no folder of its own"},
  };
  for (const auto& c : cases) {
    const std::string target = base_.make(std::string("target-") + c.what);
    ::chown(target.c_str(), c.owner, 0);
    ::chmod(target.c_str(), c.mode);
    std::filesystem::remove(service_);
    if (c.link) {
      ASSERT_EQ(::symlink(target.c_str(), service_.c_str()), 0);
    } else {
      std::filesystem::rename(target, service_);
    }
    const pid_t child = test::start_child([&] {
      const std::string problem = serve_objects();
      if (problem.find(c.said) == std::string::npos || problem.find(service_) == std::string::npos)
        return 10;
      // Its users open nothing there either.
      event watched;
      if (c.link) return 0;
      return watched.open_to_watch("presence", object_home::service) == status::folder_unusable &&
                     !object_folder_problem(object_home::service).empty()
                 ? 0
                 : 11;
    });
    EXPECT_EQ(test::child_exit_code(child), 0) << c.what;
    struct stat st {};
    ASSERT_EQ(::lstat(service_.c_str(), &st), 0);
    if (!c.link) {
      EXPECT_EQ(st.st_mode & 0777, c.mode) << c.what;
    }
  }
}

// XDG_RUNTIME_DIR that is not the user's own is passed over for the user's home; a folder of
// the user's objects that others may write is never used.
TEST_F(ObjectFolders, AUsersObjectsGoOnlyWhereNobodyElseMayWrite) {
  EXPECT_EQ(own_object_folder(), runtime_.path() + "/quorkeeper");
  ::chmod(runtime_.path().c_str(), 0777);
  EXPECT_NE(own_object_folder(), runtime_.path() + "/quorkeeper");
  EXPECT_EQ(own_object_folder().rfind("/.cache/quorkeeper/objects"),
            own_object_folder().size() - std::string("/.cache/quorkeeper/objects").size());
  ::chmod(runtime_.path().c_str(), 0700);

  event ev;
  ASSERT_EQ(ev.create("mine", reset_mode::manual, false), status::ok);
  ev.close();
  ::chmod(own_object_folder().c_str(), 0777);
  EXPECT_EQ(ev.create("mine", reset_mode::manual, false), status::folder_unusable);
  EXPECT_NE(object_folder_problem(object_home::own).find("may be written"), std::string::npos);
  ::chmod(own_object_folder().c_str(), 0700);
  EXPECT_EQ(ev.create("mine", reset_mode::manual, false), status::ok);
}

// A job thread of the service acts as its user (raw system calls change one thread only, the
// saved user id stays root's); the objects it makes are still the service's, in the service's
// folder, which the user could not write.
TEST_F(ObjectFolders, AServiceThreadActingAsAUserMakesTheServicesObjects) {
  if (::geteuid() != 0) GTEST_SKIP() << "taking another identity needs root";
  const pid_t child = test::start_child([&] {
    if (!serve_objects().empty()) return 10;
    int made = 20;
    event kept;  // held beyond the thread
    std::thread job([this, &made, &kept] {
      if (::syscall(SYS_setresgid, other_user, other_user, -1) != 0 ||
          ::syscall(SYS_setresuid, other_user, other_user, -1) != 0) {
        made = 21;
        return;
      }
      event ev;
      made = ev.create("from-a-job", reset_mode::manual, false) == status::ok ? 0 : 22;
      ev.close();  // left as the service too: the name goes
      if (made == 0 && kept.create("kept", reset_mode::manual, false) != status::ok) made = 23;
      struct stat st {};
      if (made == 0 && ::stat((service_ + "/" + object_file_name("from-a-job")).c_str(), &st) == 0)
        made = 24;
      ::syscall(SYS_setresuid, 0, 0, -1);
      ::syscall(SYS_setresgid, 0, 0, -1);
    });
    job.join();
    if (made != 0) return made;
    struct stat st {};
    if (::stat((service_ + "/" + object_file_name("kept")).c_str(), &st) != 0) return 30;
    return st.st_uid == 0 && (st.st_mode & 0777) == 0600 ? 0 : 31;
  });
  EXPECT_EQ(test::child_exit_code(child), 0);
}

// The service stops on a signal it waits for in a thread of its own, with the signal blocked
// everywhere else: the thread that makes its objects must take no signal either, or a stop
// would end the process unasked.
TEST_F(ObjectFolders, AServingProcessLeavesItsSignalsToTheThreadThatWaitsForThem) {
  const pid_t child = test::start_child([] {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    if (!serve_objects().empty()) return 10;
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    event ev;  // the objects' thread at work
    if (ev.create("working", reset_mode::manual, false) != status::ok) return 11;
    ::kill(::getpid(), SIGTERM);
    int sig = 0;
    return sigwait(&stops, &sig) == 0 && sig == SIGTERM ? 0 : 12;
  });
  EXPECT_EQ(test::child_exit_code(child), 0);
}

}  // namespace
}  // namespace qr::sync
