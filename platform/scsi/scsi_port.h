#pragma once
// One device the transport can send commands to: a real device behind the generic SCSI
// driver or an emulated one. A port is used by one thread at a time (the device object above
// it serialises its commands); emulated ports also serialise between processes.

#include "platform/scsi/scsi_command.h"

namespace qr::scsi {

class scsi_port {
 public:
  virtual ~scsi_port() = default;
  // Runs the command; the outcome says how it went (never throws). The command's buffer and
  // length have been checked against max_transfer by the caller.
  virtual outcome execute(const command& cmd) = 0;
};

}  // namespace qr::scsi
