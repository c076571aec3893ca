// The lock of a shared table: taken when free, given up after its patience when another
// process of the owner keeps it, with a line that names the lock and the table.
#include "devices/scsi/table_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/sync/wait.h"

namespace qr {
namespace {

TEST(TableLock, IsTakenWhenFreeAndGivenUpSayingWhichWhenHeld) {
  ::setenv("QR_OBJECT_NAMESPACE", ("table-lock-" + std::to_string(::getpid())).c_str(), 1);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    sync::mutex held;
    const bool taken = sync::succeeded(held.create("TestTableLock", true));
    (void)!::write(ready[1], taken ? "h" : "n", 1);
    ::pause();
    ::_exit(0);
  }
  char note = 0;
  ASSERT_EQ(::read(ready[0], &note, 1), 1);
  ASSERT_EQ(note, 'h');

  sync::mutex lock;
  ASSERT_TRUE(sync::succeeded(lock.create("TestTableLock", false)));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(take_table_lock(lock, "TestTableLock", "test table", 1000));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("The lock \"TestTableLock\" of the test table was not free after 1 s"),
            std::string::npos)
      << said;

  ::kill(holder, SIGKILL);  // the holder's end abandons the lock: the next taker has it
  ::waitpid(holder, nullptr, 0);
  EXPECT_TRUE(take_table_lock(lock, "TestTableLock", "test table", 1000));
  EXPECT_EQ(lock.release(), sync::status::ok);
  ::close(ready[0]);
  ::close(ready[1]);
  ::unsetenv("QR_OBJECT_NAMESPACE");
}

}  // namespace
}  // namespace qr
