// Objects the service's group may only read, or may not reach at all, against a member of the
// group (a child process that is uid 65534 in the object group): what it can read, what it
// cannot change, and that nothing it makes or holds keeps the creator from its own object.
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
#include <string>

#include "platform/sync/event.h"
#include "platform/sync/file_mapping.h"
#include "platform/sync/object_access.h"
#include "platform/sync/object_name.h"
#include "platform/sync/semaphore.h"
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
    set_object_group(int(group));
  }
  void TearDown() override {
    set_object_group(-1);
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
  static std::string file_of(const std::string& name) { return "/dev/shm" + segment_name(name); }
  static struct stat stat_of(const std::string& name) {
    struct stat st {};
    ::stat(file_of(name).c_str(), &st);
    return st;
  }
};

// Byte 0 of a segment: held while a shared lock is on it (segment.h).
bool lock_byte(int fd, short type, off_t byte) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

TEST_F(GroupAccess, AMemberReadsAGroupReadableMappingAndCannotChangeIt) {
  file_mapping state;
  ASSERT_EQ(state.create("state", 64, group_access::read), status::ok);
  static_cast<unsigned char*>(state.data())[0] = 7;
  EXPECT_EQ(stat_of("state").st_mode & 0777, 0640u);
  EXPECT_EQ(stat_of("state").st_gid, group);

  const pid_t child = as_member([] {
    file_mapping writable, readable;
    if (writable.open("state") != status::access_denied) return 10;
    if (::shm_open(segment_name("state").c_str(), O_RDWR, 0) >= 0 || errno != EACCES) return 11;
    if (readable.open_read_only("state") != status::ok) return 12;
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
    if (writable.open("presence") != status::access_denied) return 10;
    if (watched.open_to_watch("presence") != status::ok) return 11;
    if (watched.set() != status::access_denied || watched.reset() != status::access_denied) return 12;
    if (automatic.open_to_watch("completion") != status::ok) return 13;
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

// A member that made a segment under the name of an object only its creator may change, and
// holds it, has made nothing the creator uses: the creator makes its own in its place.
TEST_F(GroupAccess, AMembersSegmentUnderTheNameOfTheCreatorsObjectIsReplaced) {
  const struct {
    group_access access;
    mode_t mode;
  } cases[] = {{group_access::read, 0640}, {group_access::none, 0600}};
  for (const auto& c : cases) {
    const std::string name = "taken" + std::to_string(int(c.access));
    test::note_pipe ready, done;
    const pid_t child = as_member([&] {
      ready.keep_sending_end();
      done.keep_receiving_end();
      // A segment as the library makes one, held by the member.
      semaphore planted;
      if (!succeeded(planted.create(name, 0, 1))) return 10;
      ready.send();
      done.receive();
      return 0;
    });
    ready.keep_receiving_end();
    done.keep_sending_end();
    ASSERT_EQ(ready.receive(), '!') << name;
    ASSERT_EQ(stat_of(name).st_uid, member) << name;
    semaphore own;
    EXPECT_EQ(own.create(name, 0, 1, c.access), status::ok) << name;
    const struct stat st = stat_of(name);
    EXPECT_EQ(st.st_uid, 0u) << name;
    EXPECT_EQ(st.st_mode & 0777, c.mode) << name;
    done.send();
    EXPECT_EQ(test::child_exit_code(child), 0) << name;
  }
}

// A member may hold the shared lock of a reader on any byte of an object it may read; on the
// gate no reader of ours takes one, and the creator neither waits on it when it lets go of the
// object nor when it makes the object again.
TEST_F(GroupAccess, AMemberHoldingTheGateKeepsTheCreatorNeitherWaitingNorOut) {
  auto state = std::make_unique<file_mapping>();
  ASSERT_EQ(state->create("gated", 64, group_access::read), status::ok);
  test::note_pipe ready, done;
  const pid_t child = as_member([&] {
    ready.keep_sending_end();
    done.keep_receiving_end();
    const int fd = ::shm_open(segment_name("gated").c_str(), O_RDONLY, 0);
    if (fd < 0 || !lock_byte(fd, F_RDLCK, 0) || !lock_byte(fd, F_RDLCK, 1)) return 10;
    ready.send();
    done.receive();
    return 0;
  });
  ready.keep_receiving_end();
  done.keep_sending_end();
  ASSERT_EQ(ready.receive(), '!');
  state.reset();  // returns although the gate is held
  file_mapping again;
  EXPECT_EQ(again.create("gated", 64, group_access::read), status::ok);
  EXPECT_EQ(static_cast<unsigned char*>(again.data())[0], 0);
  done.send();
  EXPECT_EQ(test::child_exit_code(child), 0);
}

}  // namespace
}  // namespace qr::sync
