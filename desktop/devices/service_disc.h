#pragma once
// The erase flow's disc as the service's: the drives are the service's to open (a writer's
// node is root's alone), so the desktop asks for each step through the control interface's
// disc methods, for root as for a member. The service refuses a step while a job runs or
// while its disc library is busy, and answers each caller as its other disc methods do.
//
// The erase's completion event is the service's own and no client may open it: its end is
// read from the service's disc status record, which tells of the erase from the moment it
// started (its notice, "Erase complete" or a failure). The disc's information and free space
// come from the service's device list, whose counts are 64-bit.
// User-interface thread only: each call waits no longer than the connection's call timeout.

#include <string>

#include "control/control_client.h"
#include "control/control_records.h"
#include "desktop/devices/erase_flow.h"

namespace qr::desktop::devices {

class service_disc_access : public disc_access {
 public:
  explicit service_disc_access(control::client& connection) : connection_(connection) {}

  bool OpenDrive(int drive) override;
  bool IsMediaLoaded() override { return flag(&control::client::CdIsMediaLoaded); }
  bool IsDiscReWritable() override { return flag(&control::client::CdIsDiscReWritable); }
  bool EraseDisc(bool quick) override;
  void GetDiscInfo(int drive, int info[48]) override;
  bool Eject() override;
  int64_t GetDiscFreeSpace() override;
  std::string status_text() override;
  bool last_write_failed() override;
  bool open_completion() override;
  bool completion_signalled() override;
  std::string refusal() const override { return refusal_; }

 private:
  bool flag(control::hresult (control::client::*call)(int32_t&));
  // Keeps the service's words when the call failed; true when it succeeded.
  bool answered(control::hresult result);
  // The service's device list entry of disc drive `drive`, or -1.
  int entry_of(int drive, _QR_DEVICES& devices);
  bool read_status();

  control::client& connection_;
  int drive_ = -1;
  std::string refusal_;
  _QRCD_STATUS status_{};
};

}  // namespace qr::desktop::devices
