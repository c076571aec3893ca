// Sense decoding: the library's table, masked keys and descriptor-format sense.
#include <gtest/gtest.h>

#include <vector>

#include "disc/drive_errors.h"

namespace qr::disc {
namespace {

// A row gives sense key, ASC, ASCQ and the code expected for them. Key 0xFF lies outside the
// four-bit range of SCSI keys and marks a failed system call instead. 6/28/00 and 5/20/01 must
// come out as drive_unknown_error, so an error without a code of its own is never taken for
// success.
TEST(DriveErrors, TableRowsDecode) {
  struct Case {
    uint8_t key, asc, ascq;
    int32_t code;
  } cases[] = {
      {0x0, 0x00, 0x00, drive_no_error},       {0x2, 0x04, 0x01, drive_not_ready},
      {0x2, 0x04, 0x08, drive_not_ready},      {0x2, 0x3A, 0x00, drive_medium_not_present},
      {0x6, 0x3B, 0x11, drive_medium_not_present}, {0x6, 0x28, 0x00, drive_unknown_error},
      {0xFF, 0x04, 0x5D, drive_system_call_failed}, {0x3, 0x73, 0x06, drive_program_memory_area_full},
      {0x3, 0x02, 0x00, drive_no_seek_complete}, {0x5, 0x21, 0x00, drive_lba_out_of_range},
      {0x5, 0x24, 0x00, drive_invalid_field_in_cdb}, {0xB, 0x11, 0x11, drive_read_error_loss_of_streaming_aborted},
      {0x3, 0x0C, 0x09, drive_write_error_loss_of_streaming}, {0x5, 0x20, 0x01, drive_unknown_error},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecodeDriveError(c.key, c.asc, c.ascq), c.code)
        << std::hex << int(c.key) << "/" << int(c.asc) << "/" << int(c.ascq);
}

TEST(DriveErrors, RecordMasksTheKeyAndReadsDescriptorSense) {
  DriveErrorRecord record;
  // Fixed format with the filemark and end-of-medium bits beside the key.
  std::vector<uint8_t> fixed(18, 0);
  fixed[0] = 0x70;
  // The key is the low four bits: 0xC2 & 0x0F = 2. Unmasked, 0xC2 would match no not-ready row.
  fixed[2] = 0xC2;
  // Additional length: 8 + 10 = 18 bytes, which covers the ASC and ASCQ at 12 and 13.
  fixed[7] = 10;
  fixed[12] = 0x04;
  fixed[13] = 0x01;
  record.Decode(fixed);
  EXPECT_EQ(record.code, drive_not_ready);
  EXPECT_EQ(record.key, 0x2);
  EXPECT_STREQ(record.text, "SENSE KEY: 2 ASC: 4 ASCQ: 1");

  // Response code 0x72 puts key, ASC and ASCQ in bytes 1 to 3.
  const std::vector<uint8_t> descriptor = {0x72, 0x02, 0x3A, 0x00, 0, 0, 0, 0};
  record.Decode(descriptor);
  EXPECT_EQ(record.code, drive_medium_not_present);
  // The record keeps sense in the fixed layout, so the ASC moves from input byte 2 to byte 12.
  EXPECT_EQ(record.sense[12], 0x3A);

  // The record still holds the previous error here, so empty sense has to clear it.
  record.Decode({});  // nothing returned at all
  EXPECT_EQ(record.code, drive_no_error);
  record.Set(0xFF, 0x04, 0x5D);
  EXPECT_EQ(record.code, drive_system_call_failed);
  // Set keeps the key whole, as FF shows; the mask belongs to Decode.
  EXPECT_STREQ(record.text, "SENSE KEY: FF ASC: 4 ASCQ: 5D");
  record.Reset();
  EXPECT_EQ(record.code, drive_no_error);
}

}  // namespace
}  // namespace qr::disc
