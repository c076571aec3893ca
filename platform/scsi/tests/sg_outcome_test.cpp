// How the generic SCSI driver's answers become the transport's outcomes.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "platform/scsi/fixed_sense.h"
#include "platform/scsi/sg_outcome.h"

namespace qr::scsi {
namespace {

// Feeds made-up answers of the Linux generic SCSI driver to the code that turns them into
// transport outcomes, without a device. The table pairs the fields of an sg_reply with the
// expected request, adapter and target status, sense and residual, and one loop runs the rows
// through outcome_of(). The other tests call normalise_sense() directly, to check how
// descriptor-format sense is rewritten as fixed format and how damaged sense is handled.
struct sg_case {
  const char* name;
  int ioctl_errno;
  uint8_t status;
  uint16_t host;
  uint16_t driver;
  int32_t resid;
  std::vector<uint8_t> sense;
  uint8_t request, adapter, target;
  uint8_t key, asc, ascq, stream_bits;
  int32_t residual;
};

// 0xF0 is fixed format with a valid information field, and byte 2 holds the key. The bytes stop
// right after ASC and ASCQ at 12 and 13, although the length byte announces 18 in total.
const std::vector<uint8_t> fixed_medium_error = {0xF0, 0, 0x03, 0, 0, 0x10, 0, 10, 0, 0, 0, 0, 0x11, 0x00};
// Descriptor format: key 0, ASC/ASCQ 00/01 (filemark), information 0x200 (valid), stream
// descriptor with the filemark and ILI bits.
const std::vector<uint8_t> descriptor_filemark = {
    0x72, 0x00, 0x00, 0x01, 0, 0, 0, 0x10,
    0x00, 0x0A, 0x80, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x00,
    0x04, 0x02, 0, 0xA0};

TEST(SgOutcome, MapsEveryDriverAnswerToTheTransportOutcome) {
  // An error can sit in the adapter status while the request counts as complete, as with the
  // selection time-out and the bus reset, so callers must look at both. Both kinds of time-out
  // leave the request pending. The last row supplies a check condition with sense and expects
  // neither in the outcome: after a failed ioctl the other fields are not used.
  const sg_case cases[] = {
      {"good", 0, 0x00, 0, 0, 0, {}, request_complete, adapter_ok, target_good, 0, 0, 0, 0, 0},
      {"good short read", 0, 0x00, 0, 0, 100, {}, request_complete, adapter_data_overrun,
       target_good, 0, 0, 0, 0, 100},
      {"check fixed", 0, 0x02, 0, 0x08, 0, fixed_medium_error, request_error, adapter_ok,
       target_check_condition, 3, 0x11, 0, 0, 0},
      {"check descriptor", 0, 0x02, 0, 0x08, 512, descriptor_filemark, request_error, adapter_ok,
       target_check_condition, 0, 0, 1, sense_filemark | sense_incorrect_length, 512},
      {"check without sense", 0, 0x02, 0, 0, 0, {}, request_error, adapter_ok,
       target_check_condition, 0, 0, 0, 0, 0},
      {"busy", 0, 0x08, 0, 0, 0, {}, request_busy, adapter_ok, target_busy, 0, 0, 0, 0, 0},
      {"reservation conflict", 0, 0x18, 0, 0, 0, {}, request_error, adapter_ok,
       target_reservation_conflict, 0, 0, 0, 0, 0},
      {"no connect", 0, 0, sg_did_no_connect, 0, 0, {}, request_complete,
       adapter_selection_timeout, target_good, 0, 0, 0, 0, 0},
      {"bad target", 0, 0, sg_did_bad_target, 0, 0, {}, request_no_device, adapter_ok,
       target_good, 0, 0, 0, 0, 0},
      {"abort", 0, 0, sg_did_abort, 0, 0, {}, request_aborted, adapter_ok, target_good, 0, 0, 0,
       0, 0},
      {"reset", 0, 0, sg_did_reset, 0, 0, {}, request_complete, adapter_bus_reset, target_good,
       0, 0, 0, 0, 0},
      {"other host error", 0, 0, 0x07, 0, 0, {}, request_complete, adapter_error, target_good, 0,
       0, 0, 0, 0},
      {"host time-out", 0, 0, sg_did_time_out, 0, 0, {}, request_pending, adapter_ok,
       target_good, 0, 0, 0, 0, 0},
      {"driver time-out", 0, 0, 0, sg_driver_timeout, 0, {}, request_pending, adapter_ok,
       target_good, 0, 0, 0, 0, 0},
      {"ioctl failure", EIO, 0x02, 0, 0, 0, fixed_medium_error, request_transport_failed,
       adapter_ok, target_good, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sg_reply reply;
    reply.ioctl_errno = c.ioctl_errno;
    reply.status = c.status;
    reply.host_status = c.host;
    reply.driver_status = c.driver;
    reply.resid = c.resid;
    reply.sense = c.sense;
    const outcome o = outcome_of(reply);
    EXPECT_EQ(o.request, c.request);
    EXPECT_EQ(o.adapter, c.adapter);
    EXPECT_EQ(o.target, c.target);
    EXPECT_EQ(sense_key_of(o.sense), c.key);
    EXPECT_EQ(sense_asc_of(o.sense), c.asc);
    EXPECT_EQ(sense_ascq_of(o.sense), c.ascq);
    // Keeps the filemark, end-of-medium and incorrect-length bits, which share this byte with the
    // sense key.
    EXPECT_EQ(o.sense[2] & 0xE0, c.stream_bits);
    // When the ioctl itself failed, the residual has no agreed value and is not compared.
    if (c.request != request_transport_failed) {
      EXPECT_EQ(o.residual, c.residual);
    }
    EXPECT_EQ(o.system_error, c.ioctl_errno);
  }
}

TEST(SgOutcome, DescriptorSenseKeepsTheInformationField) {
  const fixed_sense s = normalise_sense(descriptor_filemark);
  // 0x72 means current errors in descriptor format. Its fixed counterpart is 0x70, and the valid
  // bit 0x80 makes it 0xF0.
  EXPECT_EQ(s[0], 0xF0);  // current, information valid
  // The descriptor holds the value in 8 bytes, the fixed format in 4 big-endian bytes, so the low
  // half must arrive here.
  EXPECT_EQ(s[3] << 24 | s[4] << 16 | s[5] << 8 | s[6], 0x200);
}

TEST(SgOutcome, MalformedDescriptorsAreBoundedByTheBytesSent) {
  // A descriptor that claims more bytes than were sent, and one of length 0 at the end: the
  // walk stops inside the sense it was given.
  const std::vector<uint8_t> overlong = {0x72, 0x03, 0x11, 0x00, 0, 0, 0, 0xF0, 0x00, 0xF0, 0x80};
  fixed_sense s = normalise_sense(overlong);
  // Key and ASC come from the 8-byte header, so they survive even though the descriptor behind it
  // is unusable.
  EXPECT_EQ(sense_key_of(s), 3);
  EXPECT_EQ(sense_asc_of(s), 0x11);
  EXPECT_EQ(s[0], 0x70);  // no information taken from the cut descriptor
  const std::vector<uint8_t> zero = {0x72, 0x02, 0x04, 0x01, 0, 0, 0, 0x02, 0x04, 0x00};
  s = normalise_sense(zero);
  EXPECT_EQ(sense_key_of(s), 2);
  // 0x55 is no known response code, so the result stays zero instead of taking over the bytes.
  EXPECT_EQ(normalise_sense(std::vector<uint8_t>{0x55, 1, 2})[0], 0);  // not sense at all
}

}  // namespace
}  // namespace qr::scsi
