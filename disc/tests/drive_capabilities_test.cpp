// The capabilities the library derives from each emulated profile, the 6-byte-only drive, and
// mode pages whose stated length lies.
#include <cstring>

#include "disc/tests/emulated_drive_fixture.h"
#include "platform/scsi/byte_fields.h"

namespace qr::disc::testing {
namespace {

// The numbers in `present` and `absent` are passed to HasCapability() as they are; capabilities in
// neither list are not checked.
struct Profile {
  const char* name;
  std::vector<std::string> settings;
  std::vector<int> present, absent;
  bool ten_byte;
};

class Capabilities : public EmulatedDrives {};

TEST_F(Capabilities, DerivedFromEachProfile) {
  const Profile profiles[] = {
      {"reader", {}, {0, 1, 2, 26, 29, 42}, {3, 6, 7, 8, 9, 10, 36, 37, 38, 39, 40, 41, 43, 44},
       true},
      {"cd writer", cd_writer, {6, 7, 8, 17, 36, 41, 42}, {9, 10, 37, 38, 39, 40, 43}, true},
      {"dvd writer", dvd_writer, {3, 4, 5, 6, 7, 8, 9, 10, 36, 37, 38, 39, 40, 41, 43}, {44, -1},
       true},
      {"dvd+rw only", {"writes=dvdprw"}, {3, 39}, {6, 7, 9, 10, 36, 37, 38}, true},
      {"6-byte cd writer", {"writes=cdr", "mode6_only=1", "underrun=vendor"}, {6, 36}, {7, 9},
       false},
      {"no features", {"writes=cdr,dvdr,dvdrw", "no_config=1"}, {6, 9}, {37, 41, 36}, true},
  };
  for (const Profile& p : profiles) {
    SCOPED_TRACE(p.name);
    auto d = drive(p.settings);
    EXPECT_TRUE(d->CapabilitiesRead());
    EXPECT_EQ(d->UsesTenByteModeCommands(), p.ten_byte);
    for (int n : p.present) EXPECT_TRUE(d->HasCapability(n)) << n;
    // The -1 in one of the lists also shows that a number outside the range answers false.
    for (int n : p.absent) EXPECT_FALSE(d->HasCapability(n)) << n;
  }
}

// One drive has the protection but cannot switch it, the other can. For the second, the page is
// read, one bit is set and the page is sent back.
TEST_F(Capabilities, VendorPageDecidesProtection) {
  auto fixed = drive({"writes=cdr", "underrun=vendor"});
  EXPECT_TRUE(fixed->HasBufFlag());
  EXPECT_FALSE(fixed->HasSwitchableProtection());
  auto switchable = drive({"writes=cdr", "underrun=switchable"});
  EXPECT_TRUE(switchable->HasSwitchableProtection());
  uint8_t page[underrun_page_buffer] = {};
  size_t length = 0;
  ASSERT_TRUE(switchable->GetBufferUnderrunModePage(page, length, 0));
  ASSERT_EQ(length, 16u);
  page[3] |= 1;
  EXPECT_TRUE(switchable->SetBufferUnderrunModePage(page, length));
  // Read again from the drive, so that the bit is seen to have been stored and not merely left
  // over in the buffer.
  ASSERT_TRUE(switchable->GetBufferUnderrunModePage(page, length, 0));
  EXPECT_EQ(page[3] & 1, 1);
}

TEST_F(Capabilities, SixByteDriveKeepsTheShortFormsForModePages) {
  auto d = drive({"writes=cdr", "mode6_only=1"}, "cdr");
  ASSERT_FALSE(d->UsesTenByteModeCommands());
  uint8_t page[write_page_buffer] = {};
  size_t length = 0;
  ASSERT_TRUE(d->GetWriteModePage(page, length, 0));
  EXPECT_EQ(length, 52u);
  // The buffer starts with the page code itself: the mode header in front of the page has already
  // been removed.
  EXPECT_EQ(page[0], 0x05);
  page[2] = 0x02;  // session-at-once
  EXPECT_TRUE(d->SetWriteModePage(page, length));
  EXPECT_TRUE(d->ResetWriteParameters());
  EXPECT_TRUE(d->SetReadSectorSize(2048));
}

// INQUIRY pads its fixed-width fields with blanks, 8 bytes for the vendor and 16 for the product.
// The blank inside the product name must survive.
TEST_F(Capabilities, InquiryTextsLoseTheirTrailingBlanks) {
  auto d = drive({"vendor=HP", "product=CD-Writer+ 9600"});
  EXPECT_EQ(d->GetVendor(), "HP");
  EXPECT_EQ(d->GetProduct(), "CD-Writer+ 9600");
  EXPECT_EQ(d->GetLetter(), 'E');
}

// A device whose MODE SENSE header claims more page than it sends.
class LyingPort : public scsi::scsi_port {
 public:
  explicit LyingPort(size_t sent, uint16_t stated) : sent_(sent), stated_(stated) {}
  scsi::outcome execute(const scsi::command& cmd) override {
    scsi::outcome out;
    out.request = scsi::request_complete;
    const size_t n = std::min(sent_, cmd.length);
    std::memset(cmd.data, 0xEE, n);
    // Written after the fill, which would otherwise overwrite the stated length.
    scsi::put_be(cmd.data, 2, stated_);
    // The residual is what reveals how much really came: 18 bytes sent into a larger buffer leave
    // the difference here, whatever the header states.
    out.residual = int32_t(cmd.length - n);
    return out;
  }

 private:
  size_t sent_;
  uint16_t stated_;
};

// The usable length is the smallest of what was sent, what was stated and what the caller can
// hold, less the 8-byte header. With 18 bytes sent that is 10.
TEST_F(Capabilities, HostilePageLengthsAreCut) {
  struct Case {
    size_t sent;
    uint16_t stated;
    size_t expected;
  } cases[] = {
      {8 + 10, 0xFFFF, 10},   // states 64 KiB, sent ten page bytes
      {255, 0xFFFF, 16},      // sent plenty: the caller's buffer bounds it
      {4, 200, 0},            // not even a header
      {8 + 16, 3, 0},         // states less than a header
  };
  for (const Case& c : cases) {
    DriveAddress address;
    address.port = std::make_shared<LyingPort>(c.sent, c.stated);
    address.held_open = true;
    // The eight bytes beyond the 16 offered are a guard zone; their 0x11 differs from the port's
    // 0xEE, so an overrun shows.
    uint8_t buffer[16 + 8];
    std::memset(buffer, 0x11, sizeof buffer);
    uint8_t sense[transport_sense_size] = {};
    // Starts at a value that no case expects, so a call that leaves the length unset is noticed.
    size_t length = 99;
    // Even an answer with no usable page bytes counts as success, so callers must look at the
    // length as well.
    ASSERT_TRUE(transport_.ModeSense(address, true, 0x2A, buffer, 16, length, sense, 0));
    EXPECT_EQ(length, c.expected) << c.sent << " " << c.stated;
    EXPECT_EQ(buffer[16], 0x11);  // nothing beyond the buffer given
  }
}

}  // namespace
}  // namespace qr::disc::testing
