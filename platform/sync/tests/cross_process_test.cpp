// Named objects shared by two real processes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sync/abandoned_objects.h"
#include "platform/sync/event.h"
#include "platform/sync/file_mapping.h"
#include "platform/sync/mutex.h"
#include "platform/sync/object_folder.h"
#include "platform/sync/object_name.h"
#include "platform/sync/process_state.h"
#include "platform/sync/semaphore.h"
#include "platform/sync/tests/child_process.h"
#include "platform/sync/tests/object_namespace.h"
#include "platform/sync/wait.h"

namespace qr::sync {
namespace {

constexpr uint32_t guard_ms = 30000;  // a hang guard, never expected to pass

class CrossProcess : public test::object_namespace_test {};

TEST_F(CrossProcess, EventSetInOneProcessWakesAWaiterInTheOther) {
  test::note_pipe ready;
  const pid_t child = test::start_child([&] {
    ready.keep_sending_end();
    event ev;
    if (!succeeded(ev.create("wake", reset_mode::automatic, false))) return 10;
    ready.send();
    return wait_one(ev, guard_ms) == wait_object_0 ? 0 : 11;
  });
  ready.keep_receiving_end();
  ASSERT_EQ(ready.receive(), '!');
  event ev;
  ASSERT_EQ(ev.open("wake"), status::ok);
  ASSERT_EQ(ev.set(), status::ok);
  EXPECT_EQ(test::child_exit_code(child), 0);
}

TEST_F(CrossProcess, SemaphoreReleasedInOneProcessLetsTheOtherIn) {
  semaphore sem;
  test::note_pipe ready;
  const pid_t child = test::start_child([&] {
    ready.keep_sending_end();
    semaphore s;
    if (!succeeded(s.create("gate", 0, 4))) return 10;
    ready.send();
    for (int i = 0; i < 3; ++i) {
      if (wait_one(s, guard_ms) != wait_object_0) return 11;
    }
    return 0;
  });
  ready.keep_receiving_end();
  ASSERT_EQ(ready.receive(), '!');
  ASSERT_EQ(sem.open("gate"), status::ok);
  EXPECT_EQ(sem.release(3), status::ok);
  EXPECT_EQ(test::child_exit_code(child), 0);
}

TEST_F(CrossProcess, ObjectHeldOnlyByAKilledProcessIsGone) {
  test::note_pipe ready;
  const pid_t child = test::start_child([&] {
    ready.keep_sending_end();
    event ev;
    file_mapping map;
    if (ev.create("held", reset_mode::manual, true) != status::ok) return 10;
    if (map.create("held-map", 4096) != status::ok) return 11;
    std::memset(map.data(), 0x5A, 4096);
    ready.send();
    pause();
    return 0;
  });
  ready.keep_receiving_end();
  ASSERT_EQ(ready.receive(), '!');
  {
    event ev;
    ASSERT_EQ(ev.open("held"), status::ok);  // seen while its holder lives
  }
  test::kill_child(child);
  EXPECT_FALSE(process_running(child));
  event ev;
  EXPECT_EQ(ev.open("held"), status::not_found);
  EXPECT_EQ(ev.create("held", reset_mode::manual, false), status::ok);
  EXPECT_EQ(wait_one(ev, 0), wait_timeout);  // a new object, not the killed one's
  file_mapping map;
  ASSERT_EQ(map.create("held-map", 4096), status::ok);
  EXPECT_EQ(static_cast<unsigned char*>(map.data())[100], 0);
}

TEST_F(CrossProcess, MutexOfAKilledOwnerGoesAbandonedToTheNextWaiter) {
  test::note_pipe ready;
  const pid_t child = test::start_child([&] {
    ready.keep_sending_end();
    mutex m;
    if (!succeeded(m.create("owned", true))) return 10;
    ready.send();
    pause();
    return 0;
  });
  ready.keep_receiving_end();
  ASSERT_EQ(ready.receive(), '!');
  mutex m;
  ASSERT_EQ(m.open("owned"), status::ok);
  EXPECT_EQ(wait_one(m, 0), wait_timeout);
  kill(child, SIGKILL);
  EXPECT_EQ(wait_one(m, guard_ms), wait_abandoned_0);
  test::child_exit_code(child);
  EXPECT_EQ(m.release(), status::ok);
  EXPECT_EQ(wait_one(m, 0), wait_object_0);
  EXPECT_EQ(m.release(), status::ok);
}

TEST_F(CrossProcess, MappingIsSharedAndZeroFilledWhenNew) {
  test::note_pipe filled, answered;
  const pid_t child = test::start_child([&] {
    filled.keep_sending_end();
    answered.keep_receiving_end();
    file_mapping map;
    if (map.create("shared-map", 65536) != status::ok) return 10;
    auto* bytes = static_cast<unsigned char*>(map.data());
    for (size_t i = 0; i < map.size(); ++i) {
      if (bytes[i] != 0) return 11;
    }
    for (size_t i = 0; i < map.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
    filled.send();
    if (answered.receive() != '!') return 12;
    return bytes[65535] == 0xEE ? 0 : 13;
  });
  filled.keep_receiving_end();
  answered.keep_sending_end();
  ASSERT_EQ(filled.receive(), '!');
  file_mapping map;
  ASSERT_EQ(map.open("shared-map"), status::ok);
  ASSERT_EQ(map.size(), 65536u);
  auto* bytes = static_cast<unsigned char*>(map.data());
  bool same = true;
  for (size_t i = 0; i < map.size(); ++i)
    same = same && bytes[i] == static_cast<unsigned char>(i * 7);
  EXPECT_TRUE(same);
  bytes[65535] = 0xEE;
  answered.send();
  EXPECT_EQ(test::child_exit_code(child), 0);
}

TEST_F(CrossProcess, AForkedChildLettingGoOfInheritedHandlesLeavesTheParentsObjects) {
  event ev;
  ASSERT_EQ(ev.create("inherited", reset_mode::manual, false), status::ok);
  const pid_t child = test::start_child([&] {
    ev.close();  // the parent's handle, copied by fork
    event own;
    if (own.open("inherited") != status::ok) return 10;
    own.set();
    own.close();
    return 0;
  });
  EXPECT_EQ(test::child_exit_code(child), 0);
  EXPECT_EQ(wait_one(ev, 0), wait_object_0);  // set by the child through its own handle
  event again;
  EXPECT_EQ(again.open("inherited"), status::ok);  // still held by the parent
}

// A killed job's objects leave their files behind until a program's start-up sweep,
// which takes only what no living process holds, in any namespace.
TEST_F(CrossProcess, TheSweepRemovesWhatKilledProcessesLeftAndNothingHeld) {
  auto memory_of = [](const std::string& object) {
    return own_object_folder() + "/" + object_file_name(object);
  };
  event kept;
  ASSERT_EQ(kept.create("kept", reset_mode::manual, false), status::ok);
  test::note_pipe ready;
  const pid_t child = test::start_child([&] {
    ready.keep_sending_end();
    kept.close();  // the parent's handle, copied by fork
    // A namespace of its own, as each run of the command-line driver takes.
    setenv("QR_OBJECT_NAMESPACE", (space() + ".run").c_str(), 1);
    event left;
    mutex owned;
    file_mapping map;
    if (left.create("left", reset_mode::manual, true) != status::ok ||
        owned.create("owned", true) != status::ok || map.create("left-map", 4096) != status::ok)
      return 10;
    ready.send();
    pause();
    return 0;
  });
  ready.keep_receiving_end();
  ASSERT_EQ(ready.receive(), '!');
  setenv("QR_OBJECT_NAMESPACE", (space() + ".run").c_str(), 1);
  const std::vector<std::string> left = {memory_of("left"), memory_of("owned"), memory_of("left-map")};
  setenv("QR_OBJECT_NAMESPACE", space().c_str(), 1);
  for (const std::string& path : left) EXPECT_EQ(access(path.c_str(), F_OK), 0) << path;

  remove_abandoned_objects();  // the child still holds them
  for (const std::string& path : left) EXPECT_EQ(access(path.c_str(), F_OK), 0) << path;

  test::kill_child(child);
  EXPECT_GE(remove_abandoned_objects(), left.size());
  for (const std::string& path : left) EXPECT_NE(access(path.c_str(), F_OK), 0) << path;
  event again;
  EXPECT_EQ(again.open("kept"), status::ok);  // held here all along
  EXPECT_EQ(access(memory_of("kept").c_str(), F_OK), 0);
}

// A process that ends without closing its objects (with _exit, still holding them) leaves
// nothing behind once it has left them: an object only it held goes with its name, and one
// that another process still holds stays, for that process, until it lets go.
TEST_F(CrossProcess, AProcessThatLeavesItsObjectsBeforeItEndsLeavesNoMemoryBehind) {
  auto memory_of = [](const std::string& object) {
    return own_object_folder() + "/" + object_file_name(object);
  };
  test::note_pipe ready, opened;
  const pid_t child = test::start_child([&] {
    ready.keep_sending_end();
    opened.keep_receiving_end();
    event alone, shared;
    semaphore single;
    file_mapping map;
    if (alone.create("alone", reset_mode::manual, false) != status::ok ||
        shared.create("shared", reset_mode::manual, false) != status::ok ||
        single.create("single", 0, 1) != status::ok || map.create("map", 4096) != status::ok)
      return 10;
    ready.send();
    if (opened.receive() != '!') return 11;
    leave_named_objects();
    _exit(0);  // no destructor runs, as when the service ends
  });
  ready.keep_receiving_end();
  opened.keep_sending_end();
  ASSERT_EQ(ready.receive(), '!');
  event shared;
  EXPECT_EQ(shared.open("shared"), status::ok);
  opened.send();
  ASSERT_EQ(test::child_exit_code(child), 0);
  for (const char* name : {"alone", "single", "map"})
    EXPECT_NE(access(memory_of(name).c_str(), F_OK), 0) << name << " stayed behind";
  EXPECT_EQ(access(memory_of("shared").c_str(), F_OK), 0);
  shared.set();
  shared.close();
  EXPECT_NE(access(memory_of("shared").c_str(), F_OK), 0);
}

TEST(ProcessState, TellsRunningFromEnded) {
  EXPECT_TRUE(process_running(current_process_id()));
  const pid_t child = test::start_child([] { return 0; });
  // An ended child that is not reaped yet is a zombie: ended all the same.
  while (process_running(child)) usleep(1000);
  EXPECT_EQ(test::child_exit_code(child), 0);
  EXPECT_FALSE(process_running(child));
  EXPECT_FALSE(process_running(0));
  EXPECT_FALSE(process_running(-1));
}

}  // namespace
}  // namespace qr::sync
