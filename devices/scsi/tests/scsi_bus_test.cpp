// The SCSI device base against emulated devices: execution with its repetitions and
// time-outs, the common commands, and the trace.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "devices/scsi/scsi_bus.h"
#include "devices/scsi/scsi_bytes.h"
#include "devices/scsi/tests/scsi_fixture.h"

namespace qr::test {
namespace {

using ScsiBus = ScsiDevices;

// Stands in for a tape object so the tests can drive the base class directly. Address 0,0,0 is the
// first folder given to configure; tests that want another device call set_address themselves.
class tape_bus : public scsi_bus {
 public:
  tape_bus() : scsi_bus(16, 8) {
    kind_ = kind_tape;
    set_address(make_scsi_address(0, 0, 0));
  }
};

// A file that cannot be opened gives an empty string, not an error, so a trace that was never made
// simply fails to contain the text searched for.
std::string read_all(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The first two commands pass cleanly, so unit_attention_seen is still false after
// test_unit_ready. The rewind is command 3: its first sending and three repeats meet 6/29/00, and
// the next repeat succeeds.
TEST_F(ScsiBus, UnitAttentionIsRepeatedAwayUpToFourTimes) {
  // Command 1 is TEST UNIT READY, 2 the MODE SENSE that asks for write protection.
  configure({tape("t", {"sense_at=3:6/29/00", "sense_repeat=4"})});
  tape_bus bus;
  EXPECT_EQ(bus.adapter_count(), 1);
  EXPECT_EQ(bus.test_unit_ready() & unit_ready, unit_ready);
  EXPECT_FALSE(bus.unit_attention_seen());
  bus.build_request(bus.address(), scsi::op_rewind);
  EXPECT_EQ(bus.execute(scsi_infinite), scsi_good);  // four unit attentions, then done
  EXPECT_TRUE(bus.unit_attention_seen());
  EXPECT_EQ(bus.last_sense_code(), 0x2900u);  // kept from the last check condition
}

// With no test_unit_ready before it, the rewind is command 1. The first sending and the four
// repeats use up all five unit attentions, so the last one reaches the caller.
TEST_F(ScsiBus, FifthUnitAttentionIsReturned) {
  configure({tape("t", {"sense_at=1:6/29/00", "sense_repeat=5"})});
  tape_bus bus;
  bus.build_request(bus.address(), scsi::op_rewind);
  EXPECT_EQ(bus.execute(scsi_infinite), scsi_unit_attention);
  // Reads from the top byte down as sense key 06, additional code 29, qualifier 00 and result code
  // 10.
  EXPECT_EQ(bus.last_error(), 0x06290010u);
}

// A time-out is folded into the not-ready result, and last_error keeps its usual layout: sense key
// 02, no additional code, result code 05.
TEST_F(ScsiBus, CommandThatNeverCompletesReadsAsNotReady) {
  configure({tape("t", {"timeout_at=1"})});
  tape_bus bus;
  bus.build_request(bus.address(), scsi::op_rewind);
  EXPECT_EQ(bus.execute(1000), scsi_not_ready);
  EXPECT_EQ(bus.last_error(), 0x02000005u);
}

TEST_F(ScsiBus, MissingDeviceAndAdapter) {
  configure({tape("t")});
  tape_bus bus;
  bus.set_address(make_scsi_address(0, 3, 0));
  EXPECT_EQ(bus.test_unit_ready(), 0);
  EXPECT_EQ(bus.last_error(), uint32_t(scsi_no_device));
  // One configured device means one adapter, number 0, so adapter 2 is refused as such and not as
  // a missing device.
  bus.set_address(make_scsi_address(2, 0, 0));
  bus.build_request(bus.address(), scsi::op_rewind);
  EXPECT_EQ(bus.execute(scsi_infinite), scsi_invalid_adapter);
}

TEST_F(ScsiBus, TestUnitReadyReportsWriteProtection) {
  // The tape helper puts a medium.tap into its folder and plain device does not, so target 1 is a
  // drive with no tape: it reads as not ready, and wait_ready gives 1 instead of 0.
  configure({tape("t", {"write_protect=1"}), device("empty", {"type=tape"})});
  tape_bus bus;
  EXPECT_EQ(bus.test_unit_ready(), unit_ready | unit_write_protected);
  bus.set_address(make_scsi_address(0, 1, 0));
  EXPECT_EQ(bus.test_unit_ready(), 0);
  EXPECT_EQ(bus.wait_ready(0), 1);
}

TEST_F(ScsiBus, InquiryAndModeSenseTransferCounts) {
  configure({tape("t", {"vendor=HP", "product=Ultrium 3-SCSI"})});
  tape_bus bus;
  uint8_t data[96];
  uint32_t got = 0;
  ASSERT_EQ(bus.inquiry(data, 36, &got), scsi_good);
  EXPECT_EQ(got, 36u);
  ASSERT_EQ(bus.inquiry(data, 96, &got), scsi_good);
  EXPECT_EQ(got, 36u);  // what came, not what was room for
  EXPECT_EQ(data[0], 1);
  ASSERT_EQ(bus.mode_sense(0x10, data, 96, &got), scsi_good);
  // The page follows a 4-byte header and an 8-byte block descriptor, hence offset 12. The mask
  // drops the two top bits, which are not part of the page code.
  EXPECT_EQ(data[12] & 0x3F, 0x10);
  ASSERT_EQ(bus.mode_sense(0x3F, data, 4, &got), scsi_good);
  EXPECT_EQ(data[3], 0);  // four bytes or fewer: no block descriptors asked for
}

TEST_F(ScsiBus, ModeSelectRepeatsOnceWithThePfBitInverted) {
  configure({tape("t", {"mode_select_pf=1"})});
  tape_bus bus;
  // Byte 3 announces an 8-byte block descriptor, whose last three bytes, 00 02 00, set a block
  // length of 512. Reading that value back below shows that the repeated command took effect.
  uint8_t select[12] = {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x02, 0x00};
  EXPECT_EQ(bus.mode_select(0x00, select, sizeof select), scsi_good);  // sent again with PF
  uint8_t mode[12];
  ASSERT_EQ(bus.mode_sense(0, mode, sizeof mode, nullptr), scsi_good);
  EXPECT_EQ(get_ube(&mode[9], 3), 512u);
}

TEST_F(ScsiBus, SecondModeSelectRejectionReturnsTheFirstResult) {
  // Two refusals are needed, one for the sending with PF set and one for the repeat with it
  // cleared.
  configure({tape("t", {"sense_at=1:5/24/00", "sense_repeat=2"})});
  tape_bus bus;
  uint8_t select[12] = {0, 0, 0, 8};
  EXPECT_EQ(bus.mode_select(0x10, select, sizeof select), scsi_illegal_request);
}

TEST_F(ScsiBus, TapeAlertFlagsComeFromTheLogPage) {
  configure({tape("t", {"tape_alerts=4,31"})});
  tape_bus bus;
  uint8_t flags[64];
  int n = 0;
  // 100 flags are asked for, but the result stops at the 64 of the page, which is all that the
  // array holds.
  ASSERT_EQ(bus.read_tape_alerts(flags, 100, &n), scsi_good);
  EXPECT_EQ(n, 64);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(flags[i], i == 4 || i == 31 ? 1 : 0) << i;
}

TEST_F(ScsiBus, TraceShowsCommandsDataAndSense) {
  const std::string trace = root_.path() + "/trace.txt";
  // Has to come before the bus is made, so that the opening line and the first command are already
  // traced.
  set_trace(trace.c_str());
  configure({tape("t")});
  {
    tape_bus bus;
    uint8_t data[32768];
    for (size_t i = 0; i < sizeof data; ++i) data[i] = uint8_t(i);
    // Sends one six-byte command. The length goes big-endian into bytes 2 to 4, so 32768 appears
    // in the trace as 00 80 00; a zero length leaves those bytes alone, as the rewind needs.
    auto transfer = [&](uint8_t op, uint8_t flag, uint32_t length) {
      bus.build_request(bus.address(), op);
      if (length) put_be(&bus.request().cdb[2], 3, length);
      bus.set_data(flag, data, length);
      return bus.execute(scsi_infinite);
    };
    ASSERT_EQ(transfer(scsi::op_write6, request_data_out, sizeof data), scsi_good);
    ASSERT_EQ(transfer(scsi::op_rewind, 0, 0), scsi_good);
    ASSERT_EQ(transfer(scsi::op_read6, request_data_in, sizeof data), scsi_good);
    uint8_t mode[64];
    ASSERT_EQ(bus.mode_sense(0x10, mode, sizeof mode, nullptr), scsi_good);
    // The single record has been read, so nothing is left. The sense bytes expected below carry
    // key 8, the 16 bytes not transferred (10h) and qualifier 05, which last_error packs as
    // 08000509.
    ASSERT_EQ(transfer(scsi::op_read6, request_data_in, 16), scsi_blank_check);  // end of data
    uint8_t inquiry[36];
    ASSERT_EQ(bus.inquiry(inquiry, 36, nullptr), scsi_good);
  }
  // Read only after the inner block has ended, because the closing line is written when the bus is
  // destroyed.
  const std::string text = read_all(trace);
  std::string dump32;
  for (int i = 0; i < 32; ++i) {
    // Room for a space, two hex digits and the terminator; the first byte has no leading space.
    char two[4];
    std::snprintf(two, sizeof two, i ? " %02X" : "%02X", i);
    dump32 += two;
  }
  const std::string expected_start = "\n(0x5c51";
  EXPECT_EQ(text.compare(0, expected_start.size(), expected_start), 0) << text;
  // Each piece is searched for on its own, so their order is not checked. Incoming data is counted
  // as at most 32 bytes: the 36-byte inquiry shows 32, while the 28-byte mode reply shows 28.
  const char* lines[] = {
      "------------------ New device opened --------------------\n",
      "[00.00.00] CDB = 0A 00 00 80 00 00\n",
      "Data out (32768) = ",
      "Command complete rc = 00000000 last_error = 00000000\n\n",
      "[00.00.00] CDB = 01 00 00 00 00 00\nData - none\n",
      "[00.00.00] CDB = 08 00 00 80 00 00\nData in (32) = ",
      "[00.00.00] CDB = 1A 00 10 00 40 00\nData in (28) = ",
      "Sense = F0 00 08 00 00 00 10 0A 00 00 00 00 00 05 00 00\n",
      "Command complete rc = 00000009 last_error = 08000509\n\n",
      "[00.00.00] CDB = 12 00 00 00 24 00\nData in (32) = ",
      "----------------------- Device closed -------------------------\n",
  };
  for (const char* line : lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // The newline straight after the dump proves that only 32 bytes are printed although the count
  // says 32768.
  EXPECT_NE(text.find("Data out (32768) = " + dump32 + "\n"), std::string::npos);
  EXPECT_NE(text.find("Data in (32) = " + dump32 + "\n"), std::string::npos);
}

TEST_F(ScsiBus, TraceNameStartingWithALeavesInquiriesOut) {
  // The first character of the name decides, so the name is relative: to the current folder,
  // or to the program folder in a process of root's.
  char* kept = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(root_.path().c_str()), 0);
  ::setenv("QR_HOME", root_.path().c_str(), 1);
  const std::string trace = root_.path() + "/a-trace.txt";
  set_trace("a-trace.txt");
  configure({tape("t")});
  {
    tape_bus bus;
    uint8_t inquiry[36];
    ASSERT_EQ(bus.inquiry(inquiry, 36, nullptr), scsi_good);
    // A command that must appear, so that the missing inquiry cannot be explained by an empty
    // trace.
    EXPECT_EQ(bus.test_unit_ready() & unit_ready, unit_ready);
  }
  ::unsetenv("QR_HOME");
  ASSERT_EQ(::chdir(kept), 0);
  std::free(kept);
  const std::string text = read_all(trace);
  EXPECT_EQ(text.find("CDB = 12"), std::string::npos) << text;
  EXPECT_NE(text.find("CDB = 00 00 00 00 00 00"), std::string::npos);
}

// The trace is only ever its writer's own file: a name that is a link is not followed (its
// target stays as it was), nor is a file of two names or another user's written; root makes
// its trace only in a folder root alone writes, so no other user makes a name where it goes.
TEST_F(ScsiBus, TheTraceIsWrittenOnlyIntoAFileOfTheWritersOwn) {
  const bool root = ::geteuid() == 0;
  const std::string folder = root_.make("traces");
  ::chmod(folder.c_str(), 0755);
  const std::string trace = folder + "/trace.txt", kept = folder + "/kept.txt";
  // Each case arranges what lies at the trace's path before the bus opens it. Cases marked
  // only_as_root need a change of owner or the rule that applies to root alone, and are skipped
  // for other users.
  struct trace_case {
    const char* name;
    std::function<void()> make;
    bool written;
    bool only_as_root;
  };
  const trace_case cases[] = {
      {"a new file", [] {}, true, false},
      {"a link", [&] { ::symlink("kept.txt", trace.c_str()); }, false, false},
      {"a second name", [&] { ::link(kept.c_str(), trace.c_str()); }, false, false},
      {"another user's file",
       [&] {
         std::ofstream(trace) << "kept\n";
         ::chown(trace.c_str(), 65534, 65534);
       },
       false, true},
      {"a folder others write", [&] { ::chmod(folder.c_str(), 0777); }, false, true},
  };
  configure({tape("t")});
  for (const trace_case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.only_as_root && !root) continue;
    ::chmod(folder.c_str(), 0755);
    ::unlink(trace.c_str());
    // The old trace is removed and kept.txt rewritten before make runs: link and symlink fail if
    // their new name exists, and link also needs its target to be there.
    std::ofstream(kept, std::ios::trunc) << "kept\n";
    c.make();
    set_trace(trace.c_str());
    {
      tape_bus bus;
      EXPECT_EQ(bus.test_unit_ready() & unit_ready, unit_ready);
    }
    EXPECT_EQ(read_all(kept), "kept\n");
    // For the two link cases this reads kept.txt through the other name, so finding no command
    // there again shows the target untouched.
    EXPECT_EQ(read_all(trace).find("CDB = 00 00 00 00 00 00") != std::string::npos, c.written)
        << read_all(trace);
  }
  ::chmod(folder.c_str(), 0755);
}

}  // namespace
}  // namespace qr::test
