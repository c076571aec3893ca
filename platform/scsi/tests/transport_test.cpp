// The transport over emulated devices: configuration, addressing, the frame's answers and
// injected faults, and one device shared by two processes.
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/debug_channel.h"
#include "platform/registry/reg_key.h"
#include "platform/scsi/device_config.h"
#include "platform/scsi/key_values.h"
#include "platform/scsi/tests/emulated_fixture.h"

namespace qr::scsi::test {
namespace {

using Transport = EmulatedBus;

// Exercises the transport from its configuration to its answers: the device list is set in the
// environment or the settings store, start() builds the buses from it, and execute() checks the
// address and length before a device sees the command. The tests then follow the state a device
// keeps between commands, such as fault counters, pending sense and a loaded tape, so the order
// and number of commands matter. This CDB, TEST UNIT READY, serves as the plain command that moves
// no data.
const std::vector<uint8_t> tur = {op_test_unit_ready, 0, 0, 0, 0, 0};

TEST(DeviceConfig, ParsesEntriesAndSkipsMalformedOnes) {
  std::vector<emulated_entry> entries;
  // Three entries are well-formed, and two of them share an address. The second line fails on
  // target 16, LUN 8, a missing "emu:", a relative folder and a text without an address. The entry
  // without "emu:" reuses 0:1:0 and must not displace /srv/other.
  parse_device_list("0:1:0=emu:/srv/tape/;1:2:3=emu:/srv/changer;0:1:0=emu:/srv/other;"
                    "0:16:0=emu:/x;0:1:8=emu:/x;0:1:0=/x;2:0:0=emu:relative;junk",
                    entries);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].folder, "/srv/other");  // the later entry replaced the first
  EXPECT_EQ(entries[1].bus, 1);
  EXPECT_EQ(entries[1].target, 2);
  EXPECT_EQ(entries[1].lun, 3);
  EXPECT_EQ(entries[1].folder, "/srv/changer");
}

TEST_F(Transport, DevicesComeFromTheSettingsStoreWithoutTheEnvironment) {
  const std::string folder = device("proc", {"type=processor"});
  reg::key key;
  ASSERT_EQ(reg::key::create(reg::hive::local_machine, scsi_settings_key, key), reg::ok);
  // The value's name is the address and its text the same "emu:" form as in the device list. The
  // folder is widened character by character, which is right for ASCII paths.
  ASSERT_EQ(key.set_value(u"0:4:0", reg::value::text(u"emu:" + std::u16string(folder.begin(), folder.end()))),
            reg::ok);
  ::unsetenv("QR_SCSI_DEVICES");
  ASSERT_EQ(bus_.start(), support_complete + 1);
  ASSERT_EQ(bus_.devices().size(), 1u);
  EXPECT_EQ(bus_.devices()[0].target, 4);
  EXPECT_EQ(bus_.devices()[0].type, type_processor);
}

// keep_debug_line() is a plain function without an object to write to, so the lines gather in this
// variable, and the test clears it first.
std::string debug_lines;
void keep_debug_line(const char* text) { debug_lines += std::string(text) + "\n"; }

TEST_F(Transport, RequestsAreTracedToTheDebugChannel) {
  debug_lines.clear();
  // Must come before start(), which already traces the number of buses.
  dbg_set_emit(keep_debug_line);
  start({device("proc", {"type=processor"})});
  send(0, tur);
  send(0, {0x5A, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // Detached before the checks, so that later tests do not add to the collected lines.
  dbg_set_emit(nullptr);
  EXPECT_NE(debug_lines.find("SSL:Get support returning 1 busses\n"), std::string::npos);
  EXPECT_NE(debug_lines.find("SSL:Request sent [00.00.00] - Test unit ready\n"), std::string::npos);
  EXPECT_NE(debug_lines.find("SSL:Request sent [00.00.00] - Unknown command 5a\n"), std::string::npos)
      << debug_lines;
}

TEST_F(Transport, NoDevicesMeansNoBuses) {
  ::setenv("QR_SCSI_DEVICES", "", 1);
  // No bus is added to the status here, whereas a successful start returns support_complete plus
  // the number of buses.
  EXPECT_EQ(bus_.start(), support_no_buses);
  command cmd;
  EXPECT_EQ(bus_.execute(0, 0, 0, cmd).request, request_invalid_adapter);
}

TEST_F(Transport, AddressesAndLengthsAreCheckedBeforeSending) {
  start({device("proc", {"type=processor"})});
  command cmd;
  EXPECT_EQ(bus_.execute(1, 0, 0, cmd).request, request_invalid_adapter);
  // Bus 0 exists but has nothing at target 5, which is a different answer from the unknown bus
  // above.
  EXPECT_EQ(bus_.execute(0, 5, 0, cmd).request, request_no_device);
  // One byte over the limit is enough to be refused, and the outcome carries the system error
  // E2BIG.
  std::vector<uint8_t> big(max_transfer + 1);
  cmd.dir = direction::in;
  cmd.data = big.data();
  cmd.length = big.size();
  const outcome o = bus_.execute(0, 0, 0, cmd);
  EXPECT_EQ(o.request, request_transport_failed);
  EXPECT_EQ(o.system_error, E2BIG);
}

TEST_F(Transport, InquiryAnswersTheConfiguredTexts) {
  start({device("proc", {"type=processor", "vendor=ACME", "product=TESTER", "revision=7"})});
  ASSERT_EQ(bus_.devices()[0].type, type_processor);
  // The filler makes bytes that nobody wrote visible in the last check.
  std::vector<uint8_t> data(96, 0xEE);
  const outcome o = send(0, {op_inquiry, 0, 0, 0, 36, 0}, direction::in, &data);
  ASSERT_TRUE(good(o));
  EXPECT_EQ(o.residual, 96 - 36);
  EXPECT_EQ(data[0], type_processor);
  // Vendor, product and revision are padded with spaces to 8, 16 and 4 characters.
  EXPECT_EQ(std::string(data.begin() + 8, data.begin() + 36), "ACME    TESTER          7   ");
  EXPECT_EQ(data[36], 0);  // the rest of the buffer holds nothing stale
}

TEST_F(Transport, InjectedFaultsAnswerInTheirTurn) {
  start({device("proc", {"type=processor", "not_ready_polls=2", "sense_at=5:3/11/00"})});
  // Faults go by the count of commands: two polls fail, the third succeeds, REQUEST SENSE is the
  // fourth, so the next poll is the fifth and meets sense_at. An extra command in between would
  // shift the fault.
  EXPECT_EQ(sense_text(send(0, tur)), "2/04/01");
  EXPECT_EQ(sense_text(send(0, tur)), "2/04/01");
  EXPECT_EQ(sense_text(send(0, tur)), "good");
  std::vector<uint8_t> sense(18);
  EXPECT_TRUE(good(send(0, {op_request_sense, 0, 0, 0, 18, 0}, direction::in, &sense)));
  EXPECT_EQ(sense[2], key_no_sense);
  EXPECT_EQ(sense_text(send(0, tur)), "3/11/00");  // the fifth command
  // REQUEST SENSE returns what the failed command left, once.
  EXPECT_TRUE(good(send(0, {op_request_sense, 0, 0, 0, 18, 0}, direction::in, &sense)));
  EXPECT_EQ(sense[2], key_medium_error);
  EXPECT_EQ(sense[12], 0x11);
  EXPECT_EQ(sense_text(send(0, tur)), "good");
  EXPECT_EQ(sense_text(send(0, {0xC0, 0, 0, 0, 0, 0})), "5/20/00");  // unknown opcode
}

TEST_F(Transport, UnitAttentionFollowsALoad) {
  const std::string tape = device("tape", {"type=tape", "unit_attention_after_load=1"});
  std::ofstream(tape + "/medium.tap");
  start({tape});
  EXPECT_EQ(sense_text(send(0, tur)), "good");
  // Bit 0 of byte 4 chooses the direction: 0 unloads, 1 loads.
  EXPECT_TRUE(good(send(0, {op_load_unload, 0, 0, 0, 0, 0})));
  EXPECT_EQ(sense_text(send(0, tur)), "2/04/02");  // unloaded
  EXPECT_TRUE(good(send(0, {op_load_unload, 0, 0, 0, 1, 0})));
  // The unit attention is reported to one command and is then gone, so the same poll succeeds
  // right after it.
  EXPECT_EQ(sense_text(send(0, tur)), "6/28/00");
  EXPECT_EQ(sense_text(send(0, tur)), "good");
}

TEST_F(Transport, TwoProcessesUsingOneDeviceAreSerialised) {
  // Every command reads the device's state, counts itself and writes it back; without the
  // device's lock, commands of the two processes would overwrite each other's counts.
  const std::string folder = device("proc", {"type=processor"});
  start({folder});
  constexpr int per_process = 150;
  const pid_t child = fork();
  if (child == 0) {
    // The child opens its own transport on the inherited device list, so the two processes meet
    // only in the device's folder.
    transport other;
    other.start();
    command cmd;
    int failures = 0;
    for (int i = 0; i < per_process; ++i)
      failures += other.execute(0, 0, 0, cmd).request == request_complete ? 0 : 1;
    // Leaves without running destructors or the fixture's teardown, which belong to the parent.
    // The exit code carries the result, because a failed expectation in the child would not reach
    // the parent's test.
    _exit(failures == 0 ? 0 : 1);
  }
  for (int i = 0; i < per_process; ++i) EXPECT_TRUE(good(send(0, tur)));
  int status = 0;
  // Waiting first makes sure the child's commands are in the state file before it is read.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  key_values state;
  ASSERT_TRUE(state.load(folder + "/state.txt"));
  // 150 commands from each process make 300, and one lost update would leave fewer.
  EXPECT_EQ(state.number("commands"), 2 * per_process);
}

}  // namespace
}  // namespace qr::scsi::test
