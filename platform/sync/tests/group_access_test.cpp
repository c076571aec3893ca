// Objects the service's group may only read, or may not reach at all, against a member of the
// group (a child process that is uid 65534 in the object group): what it can read, what it
// cannot change, that it can make no name where the creator keeps its objects, and that
// nothing it opens or locks keeps the creator waiting or holds an old object in the creator's
// way. The test process keeps its objects where the member finds the service's: its own
// folder, in a runtime folder of root's that the member may pass through.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/registry/tests/temp_folder.h"
#include "platform/sync/event.h"
#include "platform/sync/file_mapping.h"
#include "platform/sync/object_access.h"
#include "platform/sync/object_folder.h"
#include "platform/sync/object_name.h"
#include "platform/sync/semaphore.h"
#include "platform/sync/tests/byte_lock.h"
#include "platform/sync/tests/child_process.h"
#include "platform/sync/tests/object_namespace.h"
#include "platform/sync/wait.h"

namespace qr::sync {
namespace {

constexpr uid_t member = 65534;
constexpr gid_t group = 65534;

class GroupAccess : public test::object_namespace_test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as a member of the group needs root";
    object_namespace_test::SetUp();
    ::chmod(runtime_.path().c_str(), 0755);
    runtime_folder_ = std::make_unique<test::scoped_variable>("XDG_RUNTIME_DIR", runtime_.path());
    ASSERT_EQ(object_folder_problem(object_home::own), "");
    ::chmod(own_object_folder().c_str(), 0755);
    service_folder_ =
        std::make_unique<test::scoped_variable>("QR_SERVICE_OBJECTS", own_object_folder());
    set_object_group(int(group));
  }
  void TearDown() override {
    set_object_group(-1);
    service_folder_.reset();
    runtime_folder_.reset();
    object_namespace_test::TearDown();
  }

  // Runs `body` in a child acting as the member; its exit code.
  static pid_t as_member(const std::function<int()>& body) {
    return test::start_child([&] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(member) != 0)
        return 100;
      return body();
    });
  }
  static std::string file_of(const std::string& name) {
    return service_object_folder() + "/" + object_file_name(name);
  }
  static struct stat stat_of(const std::string& name) {
    struct stat st {};
    ::stat(file_of(name).c_str(), &st);
    return st;
  }

  qr::testing::temp_folder runtime_;
  std::unique_ptr<test::scoped_variable> runtime_folder_, service_folder_;
};

using test::lock_bytes;

TEST_F(GroupAccess, AMemberReadsAGroupReadableMappingAndCannotChangeIt) {
  file_mapping state;
  ASSERT_EQ(state.create("state", 64, group_access::read), status::ok);
  static_cast<unsigned char*>(state.data())[0] = 7;
  EXPECT_EQ(stat_of("state").st_mode & 0777, 0640u);
  EXPECT_EQ(stat_of("state").st_gid, group);

  const pid_t child = as_member([] {
    file_mapping writable, readable;
    if (writable.open("state", object_home::service) != status::access_denied) return 10;
    if (::open(file_of("state").c_str(), O_RDWR) >= 0 || errno != EACCES) return 11;
    if (readable.open_read_only("state", object_home::service) != status::ok) return 12;
    if (static_cast<const unsigned char*>(readable.data())[0] != 7) return 13;
    // Its pages cannot be made writable either.
    const uintptr_t page = reinterpret_cast<uintptr_t>(readable.data()) & ~uintptr_t(4095);
    if (::mprotect(reinterpret_cast<void*>(page), 4096, PROT_READ | PROT_WRITE) == 0) return 14;
    return 0;
  });
  EXPECT_EQ(test::child_exit_code(child), 0);
}

// An event the group may only watch: a member waits on it and is woken by the creator's set,
// but can neither set nor reset it, nor open it to do so, nor wait on an auto-reset one (whose
// wait would take its signal).
TEST_F(GroupAccess, AMemberWatchesAGroupReadableEventAndCannotChangeIt) {
  event presence, completion;
  ASSERT_EQ(presence.create("presence", reset_mode::manual, false, group_access::read), status::ok);
  ASSERT_EQ(completion.create("completion", reset_mode::automatic, true, group_access::read),
            status::ok);
  EXPECT_EQ(stat_of("presence").st_mode & 0777, 0640u);
  test::note_pipe ready;
  const pid_t child = as_member([&] {
    ready.keep_sending_end();
    event watched, writable, automatic;
    if (writable.open("presence", object_home::service) != status::access_denied) return 10;
    if (watched.open_to_watch("presence", object_home::service) != status::ok) return 11;
    if (watched.set() != status::access_denied || watched.reset() != status::access_denied) return 12;
    if (automatic.open_to_watch("completion", object_home::service) != status::ok) return 13;
    if (wait_one(automatic, 0) != wait_failed) return 14;
    ready.send();
    return wait_one(watched, infinite) == wait_object_0 ? 0 : 15;
  });
  ready.keep_receiving_end();
  ASSERT_EQ(ready.receive(), '!');
  ASSERT_EQ(presence.set(), status::ok);
  EXPECT_EQ(test::child_exit_code(child), 0);
  // The auto-reset event kept its signal.
  EXPECT_EQ(wait_one(completion, 0), wait_object_0);
}

// The member can make no name where the creator keeps its objects, neither an object's nor
// the gate's nor the passing name a new object is made under; and what it makes through the
// library is its own, elsewhere. The creator's objects are made as ever, its alone.
TEST_F(GroupAccess, AMemberMakesNoNameInTheCreatorsFolder) {
  const pid_t child = as_member([] {
    for (const std::string& name : {object_file_name("taken"), std::string(".qr-gate"),
                                   std::string(".qr-new")}) {
      const std::string path = service_object_folder() + "/" + name;
      if (::open(path.c_str(), O_RDWR | O_CREAT, 0666) >= 0 || errno != EACCES) return 10;
    }
    // Its own objects go to a folder of its own, never to the creator's: the runtime folder it
    // was given is root's, and 65534 has no home, so it has none.
    semaphore planted;
    if (planted.create("taken", 0, 1) != status::folder_unusable) return 11;
    if (object_folder_problem(object_home::own).empty()) return 12;
    return 0;
  });
  EXPECT_EQ(test::child_exit_code(child), 0);
  struct stat st {};
  EXPECT_NE(::stat(file_of("taken").c_str(), &st), 0);
  for (const group_access access : {group_access::read, group_access::none}) {
    semaphore own;
    EXPECT_EQ(own.create("taken", 0, 1, access), status::ok);
    st = stat_of("taken");
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 0777, access == group_access::read ? 0640u : 0600u);
  }
}

// A member may lock any byte of an object it may read, for as long as it likes: every byte but
// a holder's while the creator holds it, and that one too once the creator has gone. None of
// those locks is a holder's: the creator lets go of its object without waiting, and makes it
// anew, from zeroes, whether it closed the object or was killed holding it.
TEST_F(GroupAccess, AMembersLocksNeitherHoldTheCreatorNorKeepItsOldObject) {
  for (const bool killed : {false, true}) {
    const std::string name = killed ? "killed" : "closed";
    test::note_pipe made, locked, go;
    // The creator: this process, or a child of root's that is killed holding the object.
    auto state = std::make_unique<file_mapping>();
    pid_t creator = -1;
    if (killed) {
      creator = test::start_child([&] {
        made.keep_sending_end();
        file_mapping own;
        if (own.create(name, 64, group_access::read) != status::ok) return 10;
        static_cast<unsigned char*>(own.data())[0] = 7;
        made.send();
        ::pause();
        return 0;
      });
      made.keep_receiving_end();
      ASSERT_EQ(made.receive(), '!');
    } else {
      ASSERT_EQ(state->create(name, 64, group_access::read), status::ok);
      static_cast<unsigned char*>(state->data())[0] = 7;
    }
    const pid_t reader = as_member([&] {
      locked.keep_sending_end();
      go.keep_receiving_end();
      const int fd = ::open(file_of(name).c_str(), O_RDONLY);
      // From byte 1 to the end of all files (a length of 0).
      if (fd < 0 || !lock_bytes(fd, F_RDLCK, 1, 0)) return 10;
      locked.send();
      if (go.receive() != '!' || !lock_bytes(fd, F_RDLCK, 0, 1)) return 11;
      locked.send();
      go.receive();
      return 0;
    });
    locked.keep_receiving_end();
    go.keep_sending_end();
    ASSERT_EQ(locked.receive(), '!') << name;
    if (killed) {
      test::kill_child(creator);
    } else {
      state.reset();  // returns although the member holds its locks
    }
    go.send();
    ASSERT_EQ(locked.receive(), '!') << name;  // every byte of the old object is locked now
    file_mapping again;
    EXPECT_EQ(again.create(name, 64, group_access::read), status::ok) << name;
    EXPECT_EQ(static_cast<unsigned char*>(again.data())[0], 0) << name;
    go.send();
    EXPECT_EQ(test::child_exit_code(reader), 0) << name;
  }
}

}  // namespace
}  // namespace qr::sync
