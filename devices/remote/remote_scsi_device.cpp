/*
 * Carries SCSI requests to a server over a link, batching consecutive writes and letting the
 * server stream consecutive reads. Any other request first ends the write batch and takes in the
 * rest of a read stream, so that its own reply is the next one to arrive. While a stream is
 * unfinished the exchange lock stays held between calls, which keeps other holders of that lock
 * away from its replies. A std::mutex must be unlocked by the thread that locked it, so the call
 * that follows a streaming read has to come from the same thread.
 */
#include "devices/remote/remote_scsi_device.h"

#include <algorithm>

#include "foundation/debug_channel.h"
#include "platform/scsi/byte_fields.h"
#include "platform/scsi/scsi_opcodes.h"
#include "platform/scsi/scsi_status.h"

namespace qr::dev::rscsi {
namespace {

constexpr uint8_t space_blocks = 0;
constexpr uint8_t space_filemarks = 1;
constexpr uint8_t space_setmarks = 4;
constexpr uint8_t space_sense_length = 16;

}  // namespace

// A stream that was never read to its end still holds the exchange lock.
remote_scsi_device::~remote_scsi_device() {
  if (stream_hold_.owns_lock()) stream_hold_.unlock();
}

// Locking again while stream_hold_ owns the mutex would deadlock, so the ownership is moved to the
// caller. The lock then ends with the caller's scope unless read stores it back.
std::unique_lock<std::mutex> remote_scsi_device::take_lock() {
  if (stream_hold_.owns_lock()) return std::move(stream_hold_);
  return std::unique_lock<std::mutex>(link_.exchange_lock());
}

void remote_scsi_device::dispatch(scsi_request& request) {
  if (request.cdb[0] == scsi::op_read6 && (request.flags & request_data_in)) return read(request);
  if (request.cdb[0] == scsi::op_write6 && (request.flags & request_data_out)) {
    return write(request);
  }
  exchange(request);
}

bool remote_scsi_device::receive_reply(srb_reply& reply) {
  if (link_.receive_packet(reply_buffer_) != packet_ok) {
    dbg_printf("SSL:Recv packet error");
    return false;
  }
  reply = parse_srb_reply(reply_buffer_);
  if (!reply.valid) {
    // Not an answer to a request: the stream is at an unknown place.
    link_.disconnect();
    dbg_printf("SSL:Recv packet error");
    return false;
  }
  dbg_printf("SSL:Server call successful");
  return true;
}

// The caller must hold the exchange lock and have no reply outstanding; otherwise the reply
// received here would belong to an earlier request.
bool remote_scsi_device::round_trip(scsi_request& request, char mode, uint32_t stream_size) {
  const std::vector<uint8_t> packet = srb_request(request, bus_, mode, stream_size);
  srb_reply reply;
  if (link_.send_packet(packet.data(), packet.size()) != packet_ok) {
    dbg_printf("SSL:Send packet error");
    request.status = scsi::request_aborted;
    return false;
  }
  if (!receive_reply(reply)) {
    request.status = scsi::request_aborted;
    return false;
  }
  apply_srb_reply(reply, request);
  return true;
}

void remote_scsi_device::exchange(scsi_request& request) {
  std::unique_lock<std::mutex> hold = take_lock();
  end_writes();
  drain_reads(request);
  round_trip(request, mode_single, 0);
}

// Sends no request, only an empty packet with the same final true that write passes when it closes
// a batch. No reply is read for it.
void remote_scsi_device::end_writes() {
  if (!write_mode_) return;
  link_.send_packet_buffered(nullptr, 0, true);
  write_mode_ = false;
}

void remote_scsi_device::drain_reads(const scsi_request& cause) {
  // The next read starts counting afresh, which also makes it end any write batch begun in
  // between.
  read_count_ = 0;
  int64_t filemarks = 0, setmarks = 0, blocks = 0;
  while (continuing_) {
    srb_reply reply;
    if (!receive_reply(reply)) {
      continuing_ = false;
      break;
    }
    continuing_ = reply.more;
    // A scratch copy, so the caller's request stays untouched: it keeps the target and lun, takes
    // the command from the reply, and has no buffer because nobody is waiting for this data.
    scsi_request seen = cause;
    std::copy(reply.cdb, reply.cdb + 16, seen.cdb.begin());
    seen.flags = request_data_in;
    seen.data = nullptr;
    seen.data_length = reply.transfer_length;
    apply_srb_reply(reply, seen);
    const reply_count c = read_reply_result(seen);
    if (c.result == reply_filemark) ++filemarks;
    else if (c.result == reply_setmark) ++setmarks;
    else blocks += c.blocks;
  }
  // For other commands the replies are still taken off the link, but the tallies go unused.
  if (cause.cdb[0] != scsi::op_space) return;
  // The server read ahead of what this client took: bring the tape back over it.
  if (filemarks > 0) space_back(cause, space_filemarks, -1);
  if (setmarks > 0) space_back(cause, space_setmarks, -1);
  // Three replies of 4 blocks each make blocks 12, so the count sent is -12.
  if (blocks > 0) space_back(cause, space_blocks, -blocks);
}

// Uses round_trip because the lock is already held and the stream drained; going through exchange
// would lock the mutex twice. The count of a 6-byte SPACE is a signed 24-bit number in bytes 2 to
// 4, where -1 is FF FF FF and negative moves backward.
void remote_scsi_device::space_back(const scsi_request& cause, uint8_t code, int64_t count) {
  scsi_request space;
  space.target = cause.target;
  space.lun = cause.lun;
  space.sense_length = space_sense_length;
  space.cdb_length = 6;
  space.cdb[0] = scsi::op_space;
  space.cdb[1] = code;
  scsi::put_be(&space.cdb[2], 3, count);
  round_trip(space, mode_single, 0);
}

void remote_scsi_device::write(scsi_request& request) {
  std::unique_lock<std::mutex> hold = take_lock();
  if (!write_mode_) {
    drain_reads(request);
    pending_bytes_ = 0;
    pending_count_ = 0;
    write_mode_ = true;
  }
  pending_bytes_ += request.data_length;
  ++pending_count_;
  // The current request is already counted. With a limit of 100 and writes of 40 bytes, the first
  // two (40, 80) are batched and the third (120) waits for a reply.
  if (pending_bytes_ < write_batch_limit) {
    const std::vector<uint8_t> packet = srb_request(request, bus_, mode_batched, 0);
    if (link_.send_packet_buffered(packet.data(), packet.size(), false) == packet_ok) {
      // Complete here means that the link took the packet; the server's answer is not waited for.
      request.status = scsi::request_complete;
    } else {
      dbg_printf("SSL:Send packet error");
      request.status = scsi::request_aborted;
    }
    return;
  }
  const std::vector<uint8_t> packet = srb_request(request, bus_, mode_single, 0);
  // write_mode_ stays set, so the next write starts a new batch without draining reads again.
  pending_bytes_ = 0;
  pending_count_ = 0;
  srb_reply reply;
  if (link_.send_packet_buffered(packet.data(), packet.size(), true) != packet_ok) {
    dbg_printf("SSL:Send packet error");
    request.status = scsi::request_aborted;
  } else if (!receive_reply(reply)) {
    request.status = scsi::request_aborted;
  } else {
    apply_srb_reply(reply, request);
  }
}

void remote_scsi_device::read(scsi_request& request) {
  std::unique_lock<std::mutex> hold = take_lock();
  // Switching to writes drains the reads and zeroes the count, so the first read after writes
  // always passes here and ends the batch.
  if (read_count_ == 0) {
    end_writes();
    pending_bytes_ = 0;
    pending_count_ = 0;
  }
  // Capped, so it stays at the threshold once there. With a threshold of 3, two reads ask singly
  // and the third asks for a stream.
  read_count_ = std::min(read_count_ + 1, reads_before_stream);
  srb_reply reply;
  bool received = false;
  // Within a stream the next reply is already on its way, so no request is sent.
  if (continuing_) {
    received = receive_reply(reply);
    if (!received) request.status = scsi::request_aborted;
  } else {
    const bool stream = read_count_ == reads_before_stream;
    const std::vector<uint8_t> packet = srb_request(
        request, bus_, stream ? mode_stream : mode_single, stream ? stream_read_size : 0);
    if (stream) {
      dbg_printf("SSL:Issue multiple read for %d bytes", int(stream_read_size));
    } else {
      dbg_printf("SSL:Issue single read for %d bytes", int(request.data_length));
    }
    if (link_.send_packet(packet.data(), packet.size()) != packet_ok) {
      dbg_printf("SSL:Send packet error");
      request.status = scsi::request_aborted;
    } else {
      received = receive_reply(reply);
      if (!received) request.status = scsi::request_aborted;
    }
  }
  if (!received) {
    continuing_ = false;
    return;
  }
  continuing_ = reply.more;
  apply_srb_reply(reply, request);
  const reply_count c = read_reply_result(request);
  // A stream that ended at a setmark or moved nothing is not reopened at once. With a threshold of
  // 3, the next read counts 2 and asks singly, and the one after may stream.
  if (!continuing_ && (c.result == reply_setmark || request.moved == 0)) read_count_ = 1;
  dbg_printf("SSL:Read complete - Blocks = %d  Bytes = %d Continue = %d", int(c.blocks),
             int(c.bytes), int(continuing_));
  // Moving the lock out keeps it held after this return; otherwise it is released here.
  if (continuing_) stream_hold_ = std::move(hold);
}

}  // namespace qr::dev::rscsi
