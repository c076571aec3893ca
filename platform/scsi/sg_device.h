#pragma once
// A real device behind the Linux generic SCSI driver (/dev/sgN), driven with SG_IO.
//
// The device is opened when the port is made, that is when the transport starts: the
// service opens its devices with its own rights and hands the open ports to the job thread,
// which then runs as the job's user and could not open /dev/sg* itself.

#include <string>

#include "platform/scsi/scsi_port.h"

namespace qr::scsi {

class sg_device : public scsi_port {
 public:
  explicit sg_device(std::string path);
  ~sg_device() override;
  sg_device(const sg_device&) = delete;
  sg_device& operator=(const sg_device&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int open_error() const { return open_errno_; }
  outcome execute(const command& cmd) override;

 private:
  std::string path_;
  int fd_ = -1;
  int open_errno_ = 0;
};

}  // namespace qr::scsi
