// The tables SCSI objects share between processes: the hardware inventory and the drive
// reservations.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "devices/scsi/drive_lock_table.h"
#include "devices/scsi/scsi_bus.h"
#include "devices/scsi/tests/scsi_fixture.h"

namespace qr::test {
namespace {

using SharedTables = ScsiDevices;

constexpr scsi_address drive_a = make_scsi_address(0, 1, 0);
constexpr scsi_address drive_b = make_scsi_address(0, 2, 0);

// Runs body in a child process; its result is the child's exit code.
template <typename Body>
int in_child(Body body) {
  const pid_t pid = fork();
  // _exit skips the atexit handlers and the destructors of objects copied from the parent, so the
  // child never runs on into the test framework. Only the low eight bits reach the parent, so a
  // body should return 0 to 255.
  if (pid == 0) _exit(body());
  int status = 0;
  // -1 lies outside the exit codes, so a child ended by a signal cannot pass for a result.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(HardwareEntry, LayoutIsPinned) {
  hardware_entry e;
  std::memset(&e, 0, sizeof e);
  // Four different values, so a swapped byte shows: 2, 5, 1, 8 is stored as 1, 5, 2, 8.
  set_entry_address(e, make_scsi_address(2, 5, 1, 8));
  EXPECT_EQ(e.address[0], 1);
  EXPECT_EQ(e.address[1], 5);
  EXPECT_EQ(e.address[2], 2);
  EXPECT_EQ(e.address[3], 8);
  EXPECT_EQ(offsetof(hardware_entry, inquiry), 4u);
}

TEST_F(SharedTables, InventoryListsDevicesByType) {
  // The place in this list gives the second address number: changer 0, drive 1, processor 2. The
  // blanks before IBM check that the vendor is trimmed.
  configure({device("changer", {"type=changer", "vendor=ADIC"}),
             tape("drive", {"vendor=  IBM", "product=ULT3580-TD5", "revision=5BG2"}),
             device("proc", {"type=processor"})});
  scsi_bus bus(16, 8);
  ASSERT_EQ(bus.list_devices(list_tapes), 1);
  // devices() holds the result of the latest list_devices call, so d is read before the changers
  // are listed.
  const device_node& d = bus.devices()[0];
  EXPECT_EQ(d.vendor, "IBM");
  EXPECT_EQ(d.product, "ULT3580-TD5");
  EXPECT_EQ(d.revision, "5BG2");
  EXPECT_EQ(d.address, make_scsi_address(0, 1, 0, 1));
  ASSERT_EQ(bus.list_devices(list_changers), 1);
  EXPECT_EQ(bus.devices()[0].address, make_scsi_address(0, 0, 0, 8));
  EXPECT_EQ(bus.list_devices(list_all), 3);
  EXPECT_EQ(bus.hardware().count(), 3);
}

TEST_F(SharedTables, SecondProcessSeesTheFirstInventoryWithoutRescanning) {
  const std::string first = tape("first");
  configure({first});
  scsi_bus bus(16, 8);
  ASSERT_EQ(bus.list_devices(list_all), 1);
  // The child is configured with two devices, but the table exists: it is not taken again.
  const std::string second = tape("second");
  // bus stays alive in the parent meanwhile. A new scan by the child would give 2.
  const int seen = in_child([&] {
    configure({first, second});
    scsi_bus other(16, 8);
    return other.list_devices(list_all);
  });
  EXPECT_EQ(seen, 1);
}

TEST_F(SharedTables, DeviceReservedByAnotherObjectIsNotListed) {
  configure({tape("a"), tape("b")});
  scsi_bus job(16, 8);
  scsi_bus refresh(16, 8);
  // Reserved without type bits, yet it hides the drive that is listed with type 1. Both buses live
  // in one process, so the owner is the object, not the process.
  ASSERT_EQ(job.reserve(make_scsi_address(0, 0, 0)), lock_ok);
  EXPECT_EQ(refresh.list_devices(list_tapes), 1);
  EXPECT_EQ(refresh.devices()[0].address, make_scsi_address(0, 1, 0, 1));
  EXPECT_EQ(job.list_devices(list_tapes), 2);  // its own reservation does not hide it
}

TEST_F(SharedTables, ReservationRules) {
  drive_lock_table table;
  ASSERT_EQ(table.open(), lock_ok);
  EXPECT_EQ(table.state(drive_a), drive_free);
  EXPECT_EQ(table.reserve(drive_a), lock_ok);
  EXPECT_EQ(table.reserve(drive_a | 0x0F000000), lock_ok);  // the type bits do not matter
  EXPECT_EQ(table.state(drive_a), drive_held_by_us);
  EXPECT_EQ(table.release(drive_b), lock_refused);
  EXPECT_EQ(table.release(drive_a), lock_ok);
  EXPECT_EQ(table.state(drive_a), drive_free);
  // Reserving twice took one pair: 32 distinct drives still fit, the 33rd does not.
  for (int i = 0; i < drive_lock_pairs; ++i)
    ASSERT_EQ(table.reserve(make_scsi_address(1, i, 0)), lock_ok) << i;
  // Refused because the table is full: nobody holds drive_b.
  EXPECT_EQ(table.reserve(drive_b), lock_refused);
  EXPECT_EQ(table.reserve(make_scsi_address(1, 0, 0)), lock_ok);  // already ours
}

// open() is not called here. The state then reads as held by another, so a caller that asks first
// leaves the drive alone.
TEST_F(SharedTables, TableThatCannotOpenRefusesEverything) {
  drive_lock_table table;
  EXPECT_EQ(table.reserve(drive_a), lock_refused);
  EXPECT_EQ(table.release(drive_a), lock_refused);
  EXPECT_EQ(table.state(drive_a), drive_held_by_other);
}

TEST_F(SharedTables, ReservationsBelongToTheirObject) {
  drive_lock_table job, refresh;
  ASSERT_EQ(job.open(), lock_ok);
  ASSERT_EQ(refresh.open(), lock_ok);
  ASSERT_EQ(job.reserve(drive_a), lock_ok);
  ASSERT_EQ(refresh.reserve(drive_b), lock_ok);
  EXPECT_EQ(refresh.state(drive_a), drive_held_by_other);
  EXPECT_EQ(refresh.reserve(drive_a), lock_refused);
  // Releasing another's drive has its own code; releasing a free one gives lock_refused, as
  // ReservationRules shows.
  EXPECT_EQ(refresh.release(drive_a), lock_held_by_other);
  refresh.close();  // frees its own drive only
  EXPECT_EQ(job.state(drive_a), drive_held_by_us);
  EXPECT_EQ(job.state(drive_b), drive_free);
}

TEST_F(SharedTables, AnotherProcessSeesTheReservationAndCannotTakeIt) {
  drive_lock_table table;
  ASSERT_EQ(table.open(), lock_ok);
  ASSERT_EQ(table.reserve(drive_a), lock_ok);
  // The codes 10 to 14 tell which step failed. The child opens its own table and does not use the
  // copy that fork gave it.
  const int child = in_child([] {
    drive_lock_table other;
    if (other.open() != lock_ok) return 10;
    if (other.state(drive_a) != drive_held_by_other) return 11;
    if (other.reserve(drive_a) != lock_refused) return 12;
    if (other.release(drive_a) != lock_held_by_other) return 13;
    return other.reserve(drive_b) == lock_ok ? 0 : 14;
  });
  EXPECT_EQ(child, 0);
  // The child ended without closing: its drive is free again.
  EXPECT_EQ(table.state(drive_b), drive_free);
  EXPECT_EQ(table.reserve(drive_b), lock_ok);
}

TEST_F(SharedTables, DeadProcessReservationIsFreed) {
  drive_lock_table table;
  ASSERT_EQ(table.open(), lock_ok);
  // ready carries the child's one-byte report. Nothing is written to hold, and the child keeps its
  // own copy of the write end, so its read blocks until the kill.
  int ready[2], hold[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(hold), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    drive_lock_table other;
    const char note = other.open() == lock_ok && other.reserve(drive_a) == lock_ok ? '+' : '-';
    (void)!write(ready[1], &note, 1);
    char c;
    (void)!read(hold[0], &c, 1);
    _exit(0);
  }
  char note = 0;
  // Blocks until the child has reported, so the state check below cannot run before its
  // reservation.
  ASSERT_EQ(read(ready[0], &note, 1), 1);
  ASSERT_EQ(note, '+');
  EXPECT_EQ(table.state(drive_a), drive_held_by_other);
  kill(pid, SIGKILL);
  // SIGKILL gives the child no chance to close its table. Waiting for its end keeps the next check
  // from racing the kill.
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(table.state(drive_a), drive_free);
  EXPECT_EQ(table.reserve(drive_a), lock_ok);
  for (int fd : {ready[0], ready[1], hold[0], hold[1]}) close(fd);
}

TEST_F(SharedTables, OnlyOneOfSeveralProcessesClaimsAFreeDrive) {
  constexpr int children = 6;
  int results[2], go[2];
  ASSERT_EQ(pipe(results), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t pids[children];
  for (pid_t& pid : pids) {
    pid = fork();
    if (pid == 0) {
      // A read on go sees end of file only when no process has the write end open. A child that
      // kept its copy would block for good, and the parent's waitpid with it.
      close(go[1]);
      drive_lock_table table;
      const char note = table.open() == lock_ok && table.reserve(drive_a) == lock_ok ? '+' : '-';
      (void)!write(results[1], &note, 1);
      char c;
      (void)!read(go[0], &c, 1);  // stay alive (and holding) until everyone has tried
      _exit(0);
    }
  }
  close(go[0]);
  int claimed = 0;
  for (int i = 0; i < children; ++i) {
    char note = 0;
    ASSERT_EQ(read(results[0], &note, 1), 1);
    claimed += note == '+';
  }
  // This lets all children go at once, and only after every note is read. Done earlier, the winner
  // could exit and free the drive for a second '+'.
  close(go[1]);
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);
  close(results[0]);
  close(results[1]);
  EXPECT_EQ(claimed, 1);
}

}  // namespace
}  // namespace qr::test
