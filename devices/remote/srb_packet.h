#pragma once
// The "SRB " payload that carries one SCSI request to a remote SCSI server and its answer
// back: an 12-byte head, the 80-byte request block in the host-adapter manager's layout, and
// the data of a data-out request (or, in a reply, of a data-in request).
//
//   0  "SRB "                  12 command        13 status       14 adapter (bus on server)
//   4  mode: ' ' D M           15 flags          20 target       21 LUN
//   5  reply: 'S' more follow  24 transfer length (little-endian)
//   6  two blanks              32 sense length   33 CDB length   34 adapter status
//   8  stream size (big-end.)  35 target status  60 CDB (16)     76 sense area (16)
//  92  data

#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices/scsi/scsi_request.h"

namespace qr::dev::rscsi {

inline constexpr char mode_single = ' ';
inline constexpr char mode_batched = 'D';
inline constexpr char mode_stream = 'M';
inline constexpr char reply_more = 'S';

// Flag bits that name things of this process only (posting, residual reporting).
inline constexpr uint8_t local_flag_bits = 0x01 | 0x40;

// The request as it goes to the server, with its data when it sends data.
std::vector<uint8_t> srb_request(const scsi_request& request, uint8_t bus_on_server, char mode,
                                 uint32_t stream_size);

struct srb_reply {
  bool valid = false;   // long enough and tagged "SRB "
  bool more = false;    // further replies of a read stream follow
  uint8_t status = 0;
  uint8_t adapter_status = 0;
  uint8_t target_status = 0;
  uint8_t sense[16] = {};
  uint8_t cdb[16] = {};
  uint32_t transfer_length = 0;
  const uint8_t* data = nullptr;  // into the payload
  size_t data_length = 0;         // what the payload holds, at most the transfer length
};
srb_reply parse_srb_reply(const std::vector<uint8_t>& payload);

// Copies the reply's status bytes and sense into the request, and for a data-in request the
// data, never more than the request's own length; the bytes copied.
uint32_t apply_srb_reply(const srb_reply& reply, scsi_request& request);

// What a read or write reply says about the tape.
enum reply_result : int {
  reply_good = 0,
  reply_filemark = 1,
  reply_setmark = 2,
  reply_end_of_medium = 3,
  reply_failed = 4,
  reply_overlength = 5,  // the residual was negative
};
struct reply_count {
  int result = reply_good;
  int64_t blocks = 0;
  int64_t bytes = 0;
};
// Judged from the request after apply_srb_reply (its CDB, flags, status bytes and sense).
reply_count read_reply_result(scsi_request& request);

}  // namespace qr::dev::rscsi
