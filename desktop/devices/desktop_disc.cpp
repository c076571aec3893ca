/*
 * Gives the erase flow its view of one process-wide disc object, so a drive opened through one
 * call is the drive the later calls work on.
 */
#include "desktop/devices/desktop_disc.h"

#include "platform/sync/wait.h"

namespace qr::desktop::devices {

disc::ZOvEv& desktop_disc() {
  static disc::ZOvEv disc;
  return disc;
}

std::string desktop_disc_access::status_text() {
  const disc::_QRCD_STATUS status = desktop_disc().GetStatus();
  // The scan stops at the array's end, so a status text without a terminator is still read within
  // bounds.
  size_t n = 0;
  while (n < sizeof status.status && status.status[n] != '\0') ++n;
  return std::string(status.status, n);
}

bool desktop_disc_access::last_write_failed() {
  return desktop_disc().GetStatus().LastWriteStatus == disc::last_write_failed;
}

bool desktop_disc_access::open_completion() {
  return completion_.open(disc::ZOvEv::EventName("QrEraseComplete")) == sync::status::ok;
}

bool desktop_disc_access::completion_signalled() {
  // Without a valid event this answers false and does not wait.
  return completion_.valid() && sync::wait_one(completion_, 1) == sync::wait_object_0;
}

}  // namespace qr::desktop::devices
