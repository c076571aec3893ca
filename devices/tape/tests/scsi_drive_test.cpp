// The buffered drive's ring against the emulated drive: sizes, the end-of-medium warning
// handed on once and in stream order, filemarks while reading ahead, and stopping.
#include <cstring>

#include "devices/scsi/regparm.h"
#include "devices/scsi/tests/scsi_fixture.h"
#include "devices/tape/scsi_drive.h"
#include "platform/scsi/simh_tape.h"

namespace qr::test {
namespace {

constexpr uint32_t block = 32768;

// The parameter chooses between a ring drained by a worker thread (true) and one worked by the
// caller's own calls (false). Each test must hold for both.
class BufferedDrive : public ScsiDevices, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ScsiDevices::SetUp();
    folder_ = tape("drive");
    configure({folder_});
    entry_.name = "Drive";
    entry_.vendor = "QUORLITH";
    entry_.address = int32_t(make_scsi_address(0, 0, 0));
    // Block size 0 selects variable-length records, which the tests need for mixing 4, 1000 and
    // 32768 bytes on one tape.
    entry_.block_size = 0;
    entry_.configs = {{false, "Default density", {0, 0, 0x10, 8, 0, 0, 0, 0, 0, 0, 0, 0}}};
    entry_.current = 0;
  }
  void TearDown() override {
    ::unsetenv("TESTEOV");
    // The switches are read again after the variable is removed, or the early warning would carry
    // over into the next test.
    reload_environment_switches();
    ScsiDevices::TearDown();
  }
  // Drives opened in one test share entry_ and so the same tape: one can write what the next
  // reads.
  std::unique_ptr<scsi_drive> open() {
    auto d = std::make_unique<scsi_drive>();
    d->select(&entry_);
    return d;
  }
  // A full block that carries its number in the first bytes, where tape_objects() finds it.
  static std::vector<uint8_t> numbered(uint32_t n) {
    std::vector<uint8_t> b(block, 0);
    std::memcpy(b.data(), &n, sizeof n);
    return b;
  }
  // The tape's objects: the number at the start of each record, "M" for the direct
  // record, "F" for a filemark.
  std::vector<std::string> tape_objects() {
    std::vector<std::string> out;
    scsi::simh_tape t(folder_ + "/medium.tap", true);
    uint64_t at = 0;
    for (;;) {
      std::vector<uint8_t> data;
      const scsi::tape_step s = t.forward(at, &data);
      if (s.kind == scsi::tape_object::filemark) {
        out.push_back("F");
      } else if (s.kind == scsi::tape_object::record) {
        uint32_t n = 0;
        std::memcpy(&n, data.data(), sizeof n);
        // The direct record is told by its length of 4 alone, so no numbered block here may be
        // that short.
        out.push_back(data.size() == 4 ? "M" : std::to_string(n));
      } else {
        break;
      }
      at = s.next;
    }
    return out;
  }

  std::string folder_;
  tape_drive_entry entry_;
};

TEST_P(BufferedDrive, RingSizesAndRefusals) {
  auto d = open();
  // One byte more than a block, so that the oversized put below has a real buffer behind it.
  uint8_t b[block + 1] = {};
  EXPECT_EQ(d->put_block(b, 10), buffered_refused);  // not writing
  ASSERT_EQ(d->start_writing(block, GetParam()), 0);
  EXPECT_EQ(d->node_count(), GetParam() ? 64u : 8u);
  EXPECT_EQ(d->worker_running(), GetParam());
  // While writing is on, neither a second start nor a change to reading is accepted.
  EXPECT_EQ(d->start_writing(block, GetParam()), buffered_refused);
  EXPECT_EQ(d->start_reading(block, GetParam()), buffered_refused);
  EXPECT_EQ(d->put_block(b, block + 1), buffered_refused);
  EXPECT_EQ(d->put_block(b, 0), buffered_refused);
  const uint8_t* queued = nullptr;
  EXPECT_EQ(d->first_full_block(&queued), 0u);
  ASSERT_EQ(d->put_block(b, 100), 0);
  EXPECT_EQ(d->first_full_block(&queued), 100u);
  EXPECT_EQ(d->stop_writing(), 0);
  EXPECT_EQ(d->mode(), buffered_off);
  EXPECT_FALSE(d->worker_running());
  EXPECT_EQ(d->stop_writing(), buffered_refused);
  // The one accepted block was all zeros, hence number 0; the refused puts left no record.
  EXPECT_EQ(tape_objects(), (std::vector<std::string>{"0"}));
}

// Checks that the warning reaches the caller once and that blocks still in the ring land behind
// the caller's own record, with none lost or doubled.
TEST_P(BufferedDrive, EndOfMediumIsReportedOnceAndQueuedBlocksFollowTheDirectWrite) {
  ::setenv("TESTEOV", "5", 1);  // the fifth drive write meets the early warning
  reload_environment_switches();
  auto d = open();
  ASSERT_EQ(d->start_writing(block, GetParam()), 0);
  int warnings = 0;
  for (uint32_t i = 0; i < 50; ++i) {
    const auto b = numbered(i);
    int r = d->put_block(b.data(), block);
    if (r == tape_end_of_medium) {
      ++warnings;
      // The caller writes its own record directly, then goes on; the block is taken now.
      uint32_t written = 0;
      ASSERT_EQ(d->write_blocks(reinterpret_cast<const uint8_t*>("MARK"), 4, &written), tape_done);
      // The put that returned the warning did not take its block, so the same block is offered
      // again.
      r = d->put_block(b.data(), block);
    }
    ASSERT_EQ(r, 0) << i;
  }
  // A worker may meet the warning only after the last block was queued: stopping tells.
  int r = d->stop_writing();
  if (r == tape_end_of_medium) {
    ++warnings;
    uint32_t written = 0;
    ASSERT_EQ(d->write_blocks(reinterpret_cast<const uint8_t*>("MARK"), 4, &written), tape_done);
    r = d->stop_writing();
  }
  ASSERT_EQ(r, 0);
  EXPECT_EQ(warnings, 1);
  std::vector<std::string> want;
  for (int i = 0; i < 50; ++i) {
    // The fifth drive write carries block 4 and still succeeds, so the mark belongs between 4 and
    // 5.
    if (i == 5) want.push_back("M");
    want.push_back(std::to_string(i));
  }
  EXPECT_EQ(tape_objects(), want);
  // Only the 50 blocks that went through the ring are counted, not the direct record.
  EXPECT_EQ(d->block_counter(), 50u);
}

// The warning comes with the third write, block 2. Blocks 3 to 5 must survive in the ring and
// follow the direct record.
TEST_P(BufferedDrive, EndOfMediumWhileStoppingLeavesTheRestQueued) {
  ::setenv("TESTEOV", "3", 1);
  reload_environment_switches();
  auto d = open();
  ASSERT_EQ(d->start_writing(block, GetParam()), 0);
  uint32_t written = 0;
  // Without a worker every block waits for the stop. A worker may run ahead of a slow caller
  // and meet the warning while blocks are still being queued: the caller is told then.
  bool warned = false;
  // Six blocks fit into the 8 nodes of the ring without a worker, so no put has to write to the
  // drive.
  for (uint32_t i = 0; i < 6; ++i) {
    int r = d->put_block(numbered(i).data(), block);
    if (r == tape_end_of_medium && GetParam() && !warned) {
      warned = true;
      ASSERT_EQ(d->write_blocks(reinterpret_cast<const uint8_t*>("MARK"), 4, &written), tape_done);
      r = d->put_block(numbered(i).data(), block);
    }
    ASSERT_EQ(r, 0) << i;
  }
  if (!warned) {
    ASSERT_EQ(d->stop_writing(), tape_end_of_medium);
    // The mode stays on after the warning, which is what lets a second stop drain the remaining
    // blocks.
    EXPECT_EQ(d->mode(), buffered_writing);
    ASSERT_EQ(d->write_blocks(reinterpret_cast<const uint8_t*>("MARK"), 4, &written), tape_done);
  }
  ASSERT_EQ(d->stop_writing(), 0);
  EXPECT_EQ(tape_objects(), (std::vector<std::string>{"0", "1", "2", "M", "3", "4", "5"}));
}

// Reading ahead may pass a filemark long before the caller gets there; it must still be handed out
// between the same two blocks.
TEST_P(BufferedDrive, FilemarksKeepTheirPlaceWhileReadingAhead) {
  {
    auto w = open();
    uint32_t n = 0;
    for (uint32_t i : {0u, 1u}) ASSERT_EQ(w->write_blocks(numbered(i).data(), block, &n), 0);
    ASSERT_EQ(w->write_filemarks(1), 0);
    ASSERT_EQ(w->write_blocks(numbered(2).data(), 1000, &n), 0);
    ASSERT_EQ(w->write_filemarks(1), 0);
  }
  auto d = open();
  ASSERT_EQ(d->rewind(false), 0);
  ASSERT_EQ(d->start_reading(block, GetParam()), 0);
  std::vector<std::string> seen;
  std::vector<uint8_t> b(block);
  for (int i = 0; i < 5; ++i) {
    uint32_t n = 0;
    const int r = d->take_block(b.data(), block, &n);
    uint32_t number = 0;
    std::memcpy(&number, b.data(), sizeof number);
    // A block is noted as number/length, a failed take as # and its result code.
    seen.push_back(r == 0 ? std::to_string(number) + "/" + std::to_string(n) : "#" + std::to_string(r));
  }
  // The filemarks appear as result 3 in their places, and the short block keeps its length of
  // 1000. Reading goes on behind the first filemark without a restart.
  EXPECT_EQ(seen, (std::vector<std::string>{"0/32768", "1/32768", "#3", "2/1000", "#3"}));
  EXPECT_EQ(d->stop_reading(), 0);
  uint32_t n = 0;
  EXPECT_EQ(d->take_block(b.data(), block, &n), buffered_refused);
}

TEST_P(BufferedDrive, StopInTheMiddleOfReading) {
  {
    auto w = open();
    uint32_t n = 0;
    // A hundred blocks are more than the 64 nodes of the larger ring, so the stop comes while part
    // of the tape is still unread.
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(w->write_blocks(numbered(i).data(), block, &n), 0);
  }
  auto d = open();
  ASSERT_EQ(d->rewind(false), 0);
  ASSERT_EQ(d->start_reading(block, GetParam()), 0);
  std::vector<uint8_t> b(block);
  uint32_t n = 0;
  ASSERT_EQ(d->take_block(b.data(), block, &n), 0);
  EXPECT_EQ(d->stop_reading(), 0);
  EXPECT_EQ(d->mode(), buffered_off);
  EXPECT_FALSE(d->worker_running());
  EXPECT_EQ(d->stop_reading(), buffered_refused);
  // Buffered reading can start again.
  ASSERT_EQ(d->start_reading(block, GetParam()), 0);
  // Only the restart is tested: blocks read ahead were dropped by the stop, so which block comes
  // next is left open.
  EXPECT_EQ(d->take_block(b.data(), block, &n), 0);
}

// Bool() runs each test twice, without and with the worker.
INSTANTIATE_TEST_SUITE_P(Threading, BufferedDrive, ::testing::Bool());

}  // namespace
}  // namespace qr::test
