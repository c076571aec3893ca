#include "platform/scsi/sg_device.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/scsi/sg_outcome.h"
#include "platform/security/thread_identity.h"

namespace qr::scsi {

sg_device::sg_device(std::string path) : path_(std::move(path)) {
  // Non-blocking open so that a device without medium or busy with another user does not
  // hold up the transport's start; commands themselves block in SG_IO. The service opens the
  // node with its own rights, whoever's job asks (a node is root's alone).
  const sec::service_scope as_service;
  fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) open_errno_ = errno;
}

sg_device::~sg_device() {
  if (fd_ >= 0) ::close(fd_);
}

outcome sg_device::execute(const command& cmd) {
  sg_reply reply;
  if (fd_ < 0) {
    reply.ioctl_errno = open_errno_ ? open_errno_ : EBADF;
    return outcome_of(reply);
  }
  uint8_t sense[64] = {};
  sg_io_hdr_t io{};
  io.interface_id = 'S';
  io.cmd_len = cmd.cdb_length;
  io.cmdp = const_cast<uint8_t*>(cmd.cdb.data());
  io.mx_sb_len = sizeof sense;
  io.sbp = sense;
  io.dxfer_len = unsigned(cmd.length);
  io.dxferp = cmd.data;
  io.dxfer_direction = cmd.dir == direction::in    ? SG_DXFER_FROM_DEV
                       : cmd.dir == direction::out ? SG_DXFER_TO_DEV
                                                   : SG_DXFER_NONE;
  if (cmd.dir == direction::none) io.dxfer_len = 0;
  io.timeout = cmd.timeout_ms;
  if (::ioctl(fd_, SG_IO, &io) < 0) {
    reply.ioctl_errno = errno;
    return outcome_of(reply);
  }
  reply.status = io.status;
  reply.host_status = io.host_status;
  reply.driver_status = io.driver_status;
  reply.resid = io.resid;
  reply.sense = std::span<const uint8_t>(sense, io.sb_len_wr < sizeof sense ? io.sb_len_wr
                                                                             : sizeof sense);
  return outcome_of(reply);
}

}  // namespace qr::scsi
