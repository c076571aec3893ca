#pragma once
// remote_scsi_device: one device on a remote SCSI server. Tape writes are batched (sent
// without waiting for a reply until 128 KiB are pending), and after ten reads in a row the
// server is asked to stream read replies without further requests. Every exchange with the
// server holds its link's lock; an open read stream keeps holding it across calls, so other
// devices of that server wait until the stream ends or is drained.
//
// A device object is used by one thread at a time.

#include <cstdint>
#include <mutex>
#include <vector>

#include "devices/remote/scsi_link.h"
#include "devices/remote/srb_packet.h"
#include "devices/scsi/scsi_request.h"

namespace qr::dev::rscsi {

inline constexpr uint32_t write_batch_limit = 131072;
inline constexpr int reads_before_stream = 10;

class remote_scsi_device {
 public:
  remote_scsi_device(scsi_link& link, uint8_t bus_on_server, bool tape)
      : link_(link), bus_(bus_on_server), tape_(tape) {}
  ~remote_scsi_device();
  remote_scsi_device(const remote_scsi_device&) = delete;
  remote_scsi_device& operator=(const remote_scsi_device&) = delete;

  // READ(6) in goes to read, WRITE(6) out to write, anything else to exchange. The request's
  // status, adapter status, target status and sense come back filled.
  void dispatch(scsi_request& request);
  void exchange(scsi_request& request);
  void write(scsi_request& request);
  void read(scsi_request& request);

  bool tape() const { return tape_; }
  bool streaming() const { return continuing_; }

 private:
  std::unique_lock<std::mutex> take_lock();
  void end_writes();
  void drain_reads(const scsi_request& cause);
  void space_back(const scsi_request& cause, uint8_t code, int64_t count);
  // Sends the request and takes its reply into it; false when either failed (status 02h).
  bool round_trip(scsi_request& request, char mode, uint32_t stream_size);
  bool receive_reply(srb_reply& reply);

  scsi_link& link_;
  uint8_t bus_;
  bool tape_;
  int read_count_ = 0;
  bool write_mode_ = false;
  uint32_t pending_bytes_ = 0;
  int pending_count_ = 0;
  std::vector<uint8_t> reply_buffer_;
  bool continuing_ = false;
  std::unique_lock<std::mutex> stream_hold_;
};

}  // namespace qr::dev::rscsi
