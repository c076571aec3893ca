/*
 * Packs a SCSI request into the bytes sent to a remote server, unpacks the answer, and turns its
 * status and sense bytes into a tape result with counts. A parsed reply borrows its data from the
 * payload vector, which must stay alive and unchanged until apply_srb_reply has copied it. That
 * call fills the caller's request, and read_reply_result works on the same request, even setting a
 * sense bit in it.
 */
#include "devices/remote/srb_packet.h"

#include <algorithm>
#include <cstring>

#include "devices/remote/scsi_link.h"
#include "platform/scsi/byte_fields.h"
#include "platform/scsi/scsi_opcodes.h"
#include "platform/scsi/scsi_status.h"

namespace qr::dev::rscsi {
namespace {

constexpr size_t block_at = 12;  // the request block inside the payload

void put_le32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(v >> (8 * i));
}
uint32_t get_le32(const uint8_t* in) {
  return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

}  // namespace

std::vector<uint8_t> srb_request(const scsi_request& request, uint8_t bus_on_server, char mode,
                                 uint32_t stream_size) {
  // A data-in request adds no bytes here, though its length still goes into the block so the
  // server knows how much to return.
  const bool sends_data = (request.flags & request_data_out) != 0 && request.data != nullptr;
  std::vector<uint8_t> out(srb_header_size + (sends_data ? request.data_length : 0), 0);
  std::memcpy(out.data(), "SRB ", 4);
  out[4] = uint8_t(mode);
  out[5] = ' ';
  out[6] = ' ';
  out[7] = ' ';
  if (mode == mode_stream) scsi::put_be(out.data() + 8, 4, stream_size);
  uint8_t* block = out.data() + block_at;
  block[0] = request.command;
  block[1] = request.status;
  block[2] = bus_on_server;
  block[3] = uint8_t(request.flags & ~local_flag_bits);
  block[8] = request.target;
  block[9] = request.lun;
  put_le32(block + 12, request.data_length);
  block[20] = request.sense_length;
  block[21] = request.cdb_length;
  block[22] = request.adapter_status;
  block[23] = request.target_status;
  std::memcpy(block + 48, request.cdb.data(), 16);
  std::memcpy(block + 64, request.sense.data(), 16);
  if (sends_data && request.data_length > 0) {
    std::memcpy(out.data() + srb_header_size, request.data, request.data_length);
  }
  return out;
}

srb_reply parse_srb_reply(const std::vector<uint8_t>& payload) {
  srb_reply r;
  // Passing this check guarantees 92 bytes, which covers every fixed offset below; the sense area
  // ends exactly there.
  if (payload.size() < srb_header_size || std::memcmp(payload.data(), "SRB ", 4) != 0) return r;
  const uint8_t* block = payload.data() + block_at;
  r.valid = true;
  r.more = payload[5] == uint8_t(reply_more);
  r.status = block[1];
  r.adapter_status = block[22];
  r.target_status = block[23];
  std::memcpy(r.cdb, block + 48, 16);
  std::memcpy(r.sense, block + 64, 16);
  r.transfer_length = get_le32(block + 12);
  r.data = payload.data() + srb_header_size;
  // The smaller of bytes present and bytes claimed: a 192-byte payload claiming 32768 yields 100.
  r.data_length = std::min<size_t>(payload.size() - srb_header_size, r.transfer_length);
  return r;
}

uint32_t apply_srb_reply(const srb_reply& reply, scsi_request& request) {
  request.status = reply.status;
  request.adapter_status = reply.adapter_status;
  request.target_status = reply.target_status;
  std::memcpy(request.sense.data(), reply.sense, 16);
  uint32_t copied = 0;
  if ((request.flags & request_data_in) != 0 && request.data != nullptr) {
    copied = uint32_t(std::min<size_t>(reply.data_length, request.data_length));
    if (copied > 0) std::memcpy(request.data, reply.data, copied);
  }
  request.moved = copied;
  return copied;
}

reply_count read_reply_result(scsi_request& r) {
  reply_count c;
  if (r.adapter_status == scsi::adapter_data_overrun) {
    r.sense[2] |= 0x20;  // incorrect length, and otherwise good
  } else if (r.adapter_status != scsi::adapter_ok) {
    c.result = reply_failed;
    return c;
  }
  // A check condition alone is no failure, since filemarks arrive with one; sense keys 0 and 1
  // pass, 2 and above fail.
  if ((r.target_status != scsi::target_good && r.target_status != scsi::target_check_condition) ||
      (r.status != scsi::request_pending && r.status != scsi::request_complete &&
       r.status != scsi::request_error) ||
      (r.sense[2] & 0x0F) >= 2) {
    c.result = reply_failed;
    return c;
  }
  // The residual counts only when the valid bit is set, and it is signed: negative means the tape
  // block was longer than asked.
  const int64_t residual = (r.sense[0] & 0x80) ? scsi::get_be(&r.sense[3], 4) : 0;
  const bool mark = (r.sense[2] & 0x80) != 0 && r.sense[12] == 0;
  if (r.cdb[0] == scsi::op_read6 && (r.flags & request_data_in) && mark) {
    if (r.sense[13] == 1) c.result = reply_filemark;
    if (r.sense[13] == 3) c.result = reply_setmark;
  } else if (r.cdb[0] == scsi::op_write6 && (r.flags & request_data_out) && mark &&
             r.sense[13] == 2) {
    c.result = reply_end_of_medium;
  }
  const int64_t count = int64_t(scsi::get_ube(&r.cdb[2], 3));
  if (residual < 0) c.result = reply_overlength;
  // Clamped so that an overlength block doesn't raise the count above what was asked.
  c.blocks = count - std::max<int64_t>(residual, 0);
  // With the fixed bit the CDB counts blocks: 10 asked, residual 4 and 5120 data bytes give 6
  // blocks of 512, so 3072 bytes.
  if (r.cdb[1] & 0x01) {
    c.bytes = count > 0 ? c.blocks * (int64_t(r.data_length) / count) : 0;
  } else {
    // Otherwise the CDB counts bytes of a single block: 100 asked with residual -20 gives 120
    // bytes and one block, while a filemark with residual 100 gives none of either.
    c.bytes = count - residual;
    c.blocks = (c.result == reply_good || c.result == reply_overlength) ? 1 : 0;
  }
  return c;
}

}  // namespace qr::dev::rscsi
