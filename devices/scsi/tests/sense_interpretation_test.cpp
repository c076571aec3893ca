// From a finished request to the result code, last error word, sense flags and residual.
#include <gtest/gtest.h>

#include "devices/scsi/scsi_result.h"
#include "devices/scsi/sense_interpretation.h"
#include "platform/scsi/scsi_status.h"

namespace qr {
namespace {

struct sense_case {
  const char* name;
  uint8_t status, adapter_status, target_status;
  // sense2 holds the key in its low four bits and flag bits in the top three. The volume overflow
  // row's 0x4D is key 0x0D with 0x40 set, yet that row expects no flag.
  uint8_t sense0, sense2, asc, ascq;
  int32_t information;
  int result;
  // Where there is a sense key, the value packs key, asc, ascq and a final code byte: key 2, asc
  // 4, ascq 1 and code 5 make 0x02040105. Rows that end as scsi_good expect zero in that last
  // byte.
  uint32_t last_error;
  uint8_t flags;
  // Signed: the long record row expects -60. It is nonzero only in rows whose sense0 has the 0x80
  // bit.
  int32_t residual;
};

TEST(SenseInterpretation, EveryOutcomeMapsToItsResult) {
  using namespace scsi;
  // Rows are filled by position, in the field order of sense_case. The setmark and filemark ascq
  // rows expect flag 0x80 although their sense2 lacks it, so there it must come from asc and ascq;
  // under key 3 the result stays a medium error.
  const sense_case cases[] = {
      {"good", request_complete, 0, 0, 0, 0, 0, 0, 0, scsi_good, 0, 0, 0},
      {"aborted", request_aborted, 0, 0, 0, 0, 0, 0, 0, scsi_aborted, 1, 0, 0},
      {"invalid adapter", request_invalid_adapter, 0, 0, 0, 0, 0, 0, 0, scsi_invalid_adapter, 3, 0, 0},
      {"no device", request_no_device, 0, 0, 0, 0, 0, 0, 0, scsi_no_device, 4, 0, 0},
      {"transport failed", request_transport_failed, 0, 0, 0, 0, 0, 0, 0, scsi_other, 0xFF, 0, 0},
      {"busy", request_busy, 0, target_busy, 0, 0, 0, 0, 0, scsi_not_ready, 5, 0, 0},
      {"reservation conflict", request_error, 0, 0x18, 0, 0, 0, 0, 0, scsi_other, 0xFF, 0, 0},
      {"selection timeout", request_complete, 0x11, 0, 0, 0, 0, 0, 0, scsi_selection_timeout, 12, 0, 0},
      {"adapter error", request_complete, 0x1B, 0, 0, 0, 0, 0, 0, scsi_adapter_error, 13, 0, 0},
      {"not ready", request_error, 0, 2, 0x70, 0x02, 0x04, 0x01, 0, scsi_not_ready, 0x02040105, 0, 0},
      {"medium error", request_error, 0, 2, 0x70, 0x03, 0x11, 0x00, 0, scsi_medium_error, 0x03110006, 0, 0},
      {"hardware error", request_error, 0, 2, 0x70, 0x04, 0x44, 0x00, 0, scsi_hardware_error, 0x04440007, 0, 0},
      {"illegal request", request_error, 0, 2, 0x70, 0x05, 0x24, 0x00, 0, scsi_illegal_request, 0x05240002, 0, 0},
      {"unit attention", request_error, 0, 2, 0x70, 0x06, 0x28, 0x00, 0, scsi_unit_attention, 0x06280010, 0, 0},
      {"data protect", request_error, 0, 2, 0x70, 0x07, 0x27, 0x00, 0, scsi_data_protect, 0x07270008, 0, 0},
      {"blank check", request_error, 0, 2, 0xF0, 0x08, 0x00, 0x05, 7, scsi_blank_check, 0x08000509, 0, 7},
      {"aborted command", request_error, 0, 2, 0x70, 0x0B, 0x47, 0x00, 0, scsi_aborted_command, 0x0B47000A, 0, 0},
      {"volume overflow", request_error, 0, 2, 0xF0, 0x4D, 0x00, 0x02, 9, scsi_volume_overflow, 0x0D00020B, 0, 9},
      {"other key", request_error, 0, 2, 0x70, 0x09, 0x00, 0x00, 0, scsi_other, 0x090000FF, 0, 0},
      {"filemark bit", request_error, 0, 2, 0xF0, 0x80, 0x00, 0x00, 100, scsi_good, 0, 0x80, 100},
      {"setmark ascq", request_error, 0, 2, 0x70, 0x00, 0x00, 0x03, 0, scsi_good, 0x00000300, 0x80, 0},
      {"filemark ascq under another key", request_error, 0, 2, 0x70, 0x03, 0x00, 0x01, 0, scsi_medium_error, 0x03000106, 0x80, 0},
      {"early warning", request_error, 0, 2, 0x70, 0x40, 0x00, 0x02, 0, scsi_good, 0x00000200, 0x40, 0},
      {"long record", request_error, 0, 2, 0xF0, 0x20, 0x00, 0x00, -60, scsi_good, 0, 0x20, -60},
      {"recovered", request_error, 0, 2, 0x70, 0x01, 0x17, 0x01, 0, scsi_good, 0x01170100, 0x01, 0},
      {"no information without valid bit", request_error, 0, 2, 0x70, 0x08, 0, 5, 55, scsi_blank_check, 0x08000509, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scsi_request r;
    r.status = c.status;
    r.adapter_status = c.adapter_status;
    r.target_status = c.target_status;
    r.sense[0] = c.sense0;
    r.sense[2] = c.sense2;
    r.sense[12] = c.asc;
    r.sense[13] = c.ascq;
    // The number goes in big-endian: -60 is 0xFFFFFFC4, so sense[3] to sense[6] get FF FF FF C4.
    // The last row writes its 55 too, but without the valid bit it expects residual 0.
    for (int i = 0; i < 4; ++i) r.sense[3 + i] = uint8_t(uint32_t(c.information) >> (24 - 8 * i));
    const interpretation it = interpret_request(r);
    EXPECT_EQ(it.result, c.result);
    EXPECT_EQ(it.last_error, c.last_error);
    // Only the top three bits are compared, so the 0x01 of the recovered row is not checked.
    EXPECT_EQ(it.sense_flags & 0xE0, c.flags & 0xE0);
    EXPECT_EQ(it.residual, c.residual);
  }
}

// interpret_request changes the request itself here: the incorrect-length bit appears in
// r.sense[2], while the returned flags stay 0.
TEST(SenseInterpretation, UnderrunWithGoodStatusMarksIncorrectLengthOnly) {
  scsi_request r;
  r.status = scsi::request_complete;
  r.adapter_status = scsi::adapter_data_overrun;
  const interpretation it = interpret_request(r);
  EXPECT_EQ(it.result, scsi_good);
  EXPECT_EQ(r.sense[2] & scsi::sense_incorrect_length, scsi::sense_incorrect_length);
  EXPECT_EQ(it.sense_flags, 0);
  EXPECT_FALSE(it.check_condition);
}

}  // namespace
}  // namespace qr
