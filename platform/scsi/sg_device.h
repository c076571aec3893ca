#pragma once
// A real device behind the Linux generic SCSI driver (/dev/sgN), driven with SG_IO.
//
// The device is opened when the port is made, that is when the transport starts, with the
// service's own rights even on a thread acting for a user (a service_scope): a job's user
// needs no access to /dev/sg*, and the open port is used by the job thread.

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
