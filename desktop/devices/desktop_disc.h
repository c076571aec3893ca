#pragma once
// The desktop program's own disc object: the disc library's ZOvEv in this process (the
// engine's erases and writes run in the service, with the service's own), and the erase
// flow's access to it. User-interface thread only.

#include "desktop/devices/erase_flow.h"
#include "disc/zovev.h"
#include "platform/sync/event.h"

namespace qr::desktop::devices {

// Made on first use; lives until the process ends.
disc::ZOvEv& desktop_disc();

class desktop_disc_access : public disc_access {
 public:
  bool OpenDrive(int drive) override { return desktop_disc().OpenDrive(drive); }
  bool IsMediaLoaded() override { return desktop_disc().IsMediaLoaded(); }
  bool IsDiscReWritable() override { return desktop_disc().IsDiscReWritable(); }
  bool EraseDisc(bool quick) override { return desktop_disc().EraseDisc(quick); }
  void GetDiscInfo(int drive, int info[48]) override { desktop_disc().GetDiscInfo(drive, info); }
  bool Eject() override { return desktop_disc().Eject(); }
  int64_t GetDiscFreeSpace() override { return desktop_disc().GetDiscFreeSpace(); }
  std::string status_text() override;
  bool last_write_failed() override;
  // The per-process event name (ZOvEv::EventName), so that an erase the service runs for
  // its own jobs never ends this process's wait.
  bool open_completion() override;
  bool completion_signalled() override;

 private:
  sync::event completion_;
};

}  // namespace qr::desktop::devices
