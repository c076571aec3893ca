#include "desktop/devices/service_disc.h"

#include <cstring>

#include "desktop/app/options_record.h"
#include "desktop/devices/device_rows.h"

namespace qr::desktop::devices {
namespace {

// The disc library's notice codes as the status record's writeStatus holds them.
constexpr int32_t notice_error = 6;
constexpr int32_t notice_erase_complete = 9;
constexpr int32_t last_write_failed_code = 5;

bool is_disc_drive(int devtype) {
  return devtype == device_cd || devtype == device_dvd || devtype == device_cd_dvd;
}

}  // namespace

// The service's words without the result code it starts them with ("0x80070005: ...").
bool service_disc_access::answered(control::hresult result) {
  if (result == control::s_ok) return true;
  refusal_ = connection_.last_error();
  const size_t words = refusal_.find(": ");
  if (refusal_.rfind("0x", 0) == 0 && words == 10) refusal_.erase(0, words + 2);
  return false;
}

bool service_disc_access::flag(control::hresult (control::client::*call)(int32_t&)) {
  int32_t result = 0;
  return answered((connection_.*call)(result)) && result != 0;
}

bool service_disc_access::OpenDrive(int drive) {
  refusal_.clear();
  int32_t result = 0;
  if (!answered(connection_.CdOpenDrive(drive, result)) || result == 0) return false;
  drive_ = drive;
  return true;
}

bool service_disc_access::EraseDisc(bool quick) {
  return flag(quick ? &control::client::CdEraseDisc : &control::client::CdEraseDiscFull);
}

bool service_disc_access::Eject() { return answered(connection_.CdEject()); }

// The service keeps its list as it last read it: the drive's entry is read anew (the disc may
// have changed since), which opens the drive; the drive this access opened is made the current
// one again, so that an eject after it reaches that drive.
int service_disc_access::entry_of(int drive, _QR_DEVICES& devices) {
  if (!answered(connection_.GetDevices(devices))) return -1;
  const int count = devices.numdevices < 0 ? 0 : devices.numdevices > 31 ? 31 : devices.numdevices;
  int entry = -1;
  for (int i = 0; i < count && entry < 0; ++i)
    if (is_disc_drive(devices.devtype[i]) && devices.id[i] == drive) entry = i;
  if (entry < 0) return -1;
  put_device_request(devices, refresh_one_device, entry);
  const bool refreshed = answered(connection_.GetDevices(devices));
  int32_t reopened = 0;
  if (drive_ >= 0) connection_.CdOpenDrive(drive_, reopened);
  return refreshed ? entry : -1;
}

// Without the list the disc is of no kind the erase knows, and is named only as not erasable.
void service_disc_access::GetDiscInfo(int drive, int info[48]) {
  _QR_DEVICES devices{};
  const int i = entry_of(drive < 0 ? drive_ : drive, devices);
  for (int n = 25; n < 48; ++n) info[n] = i < 0 ? -1 : devices.caps[i][n];
}

// An ejected or unreadable disc has no free space to show (the list says -1).
int64_t service_disc_access::GetDiscFreeSpace() {
  _QR_DEVICES devices{};
  const int i = entry_of(drive_, devices);
  return i < 0 || devices.freespace[i] < 0 ? 0 : devices.freespace[i];
}

bool service_disc_access::read_status() { return answered(connection_.CdGetStatus(status_)); }

std::string service_disc_access::status_text() {
  read_status();
  return field_text(status_.status);
}

bool service_disc_access::last_write_failed() {
  read_status();
  return status_.LastWriteStatus == last_write_failed_code;
}

bool service_disc_access::open_completion() { return read_status(); }

bool service_disc_access::completion_signalled() {
  if (!read_status()) return false;
  return status_.writeStatus == notice_erase_complete || status_.writeStatus == notice_error ||
         status_.LastWriteStatus == last_write_failed_code;
}

}  // namespace qr::desktop::devices
