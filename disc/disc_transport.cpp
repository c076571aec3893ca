/*
 * Carries SCSI commands to the drives of the drive map. SetDriveParameters finds the device behind
 * a letter, OpenLocked turns it into a port, and Execute sends a command through that port,
 * opening one first if the drive has none. ModeSense and ModeSelect only build command blocks and
 * leave the sending and locking to Execute. Initialize must come first, because Execute refuses
 * every command until it has run.
 */
#include "disc/disc_transport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "foundation/debug_channel.h"
#include "platform/fs/drive_map.h"
#include "platform/scsi/byte_fields.h"
#include "platform/scsi/emulated_device.h"
#include "platform/scsi/mmc_opcodes.h"
#include "platform/scsi/sg_device.h"

namespace qr::disc {
namespace {

constexpr uint32_t mode_timeout = 30;
// The largest length the one-byte field of the 6-byte commands can hold; the 10-byte forms use it
// too.
constexpr size_t mode_allocation = 255;

// Writes all 16 bytes, so a non-null buffer must have that room. The error is split over two
// bytes: 19 gives 0 in byte 12 and 19 in byte 13.
void system_sense(uint8_t* sense, int error) {
  if (!sense) return;
  std::memset(sense, 0, transport_sense_size);
  sense[0] = 0x70;
  sense[2] = 0xFF;
  sense[12] = uint8_t(error >> 8);
  sense[13] = uint8_t(error);
}

}  // namespace

bool DiscTransport::Initialize(DiscLogFile* log) {
  if (!log) return false;
  std::lock_guard<std::mutex> hold(lock_);
  log_ = log;
  ready_ = true;
  return true;
}

bool DiscTransport::SetDriveParameters(char letter, DriveAddress& drive) {
  std::lock_guard<std::mutex> hold(lock_);
  drive.letter = letter;
  drive.adapter = drive.target = drive.lun = 0;
  // Dropping the port keeps a drive given a new letter from sending commands to its former device.
  drive.port.reset();
  fs::drive_entry entry;
  if (!fs::find_drive(char16_t(letter), entry) || entry.kind != fs::kind_cdrom ||
      entry.device.empty())
    return false;
  drive.device = entry.device;
  return true;
}

// The caller holds lock_. On failure error gets an errno value, which Execute passes on in the
// sense bytes.
bool DiscTransport::OpenLocked(DriveAddress& drive, int& error) {
  // Windows told an outside service about the device before opening it; Linux has no such
  // service, and opening never depended on it.
  dbg_printf("Device access pipe for %s: not present", drive.device.c_str());
  error = 0;
  if (drive.device.empty()) {
    error = ENODEV;
    return false;
  }
  // Matches only at the start of the name; any other device name is taken as an emulated drive's
  // folder.
  if (drive.device.rfind("/dev/", 0) == 0) {
    auto sg = std::make_shared<scsi::sg_device>(drive.device);
    if (!sg->is_open()) {
      error = sg->open_error();
      drive.port.reset();
      return false;
    }
    drive.port = std::move(sg);
  } else {
    drive.port = std::make_shared<scsi::emulated_port>(drive.device);
  }
  return true;
}

bool DiscTransport::OpenDevice(DriveAddress& drive) {
  std::lock_guard<std::mutex> hold(lock_);
  int error = 0;
  return OpenLocked(drive, error);
}

void DiscTransport::CloseDevice(DriveAddress& drive) {
  std::lock_guard<std::mutex> hold(lock_);
  drive.port.reset();
}

bool DiscTransport::RefreshDevice(DriveAddress& drive) {
  std::lock_guard<std::mutex> hold(lock_);
  int error = 0;
  const bool opened = OpenLocked(drive, error);
  // A held-open drive keeps the port just made, so later commands use the fresh one.
  if (!drive.held_open) drive.port.reset();
  return opened;
}

bool DiscTransport::Execute(const uint8_t* cdb, DriveAddress& drive, uint8_t cdbLength,
                            uint8_t* buffer, size_t bufferLength, bool dataOut, uint8_t* sense,
                            uint32_t seconds, size_t* transferred) {
  std::lock_guard<std::mutex> hold(lock_);
  // Cleared before the first check, so every failure reports zero bytes moved.
  if (transferred) *transferred = 0;
  if (!ready_ || cdbLength == 0 || cdbLength > scsi::max_cdb) return false;
  if (bufferLength > scsi::max_transfer) {
    system_sense(sense, E2BIG);
    return false;
  }
  // Remembers whether this call made the port: one that was already open belongs to a longer piece
  // of work and must outlive the command.
  const bool opened_here = !drive.port;
  int error = 0;
  if (opened_here && !OpenLocked(drive, error)) {
    system_sense(sense, error);
    return false;
  }
  scsi::command cmd;
  std::memcpy(cmd.cdb.data(), cdb, cdbLength);
  cmd.cdb_length = cdbLength;
  cmd.dir = bufferLength == 0 ? scsi::direction::none
            : dataOut         ? scsi::direction::out
                              : scsi::direction::in;
  cmd.data = bufferLength ? buffer : nullptr;
  cmd.length = bufferLength;
  cmd.timeout_ms = seconds * 1000u;
  const scsi::outcome out = drive.port->execute(cmd);
  if (opened_here && !drive.held_open) drive.port.reset();
  // In these two cases the sense comes from the port's outcome, even when the command failed. The
  // remaining outcomes get sense built from a system error below.
  if (out.request == scsi::request_complete || out.request == scsi::request_error) {
    if (sense) std::memcpy(sense, out.sense.data(), transport_sense_size);
    const bool good = out.target == scsi::target_good && out.request == scsi::request_complete;
    // The residual is what did not move: 255 bytes asked with a residual of 235 gives 20. The
    // clamps keep a negative or oversized residual from wrapping the unsigned subtraction.
    if (transferred && good)
      *transferred = bufferLength - std::min<size_t>(bufferLength, size_t(std::max(0, out.residual)));
    return good;
  }
  switch (out.request) {
    case scsi::request_transport_failed: error = out.system_error; break;
    case scsi::request_pending: error = ETIMEDOUT; break;
    default: error = ENODEV; break;
  }
  system_sense(sense, error);
  return false;
}

// Takes no lock here, since Execute locks the same non-recursive mutex. A null buffer still yields
// the page length.
bool DiscTransport::ModeSense(DriveAddress& drive, bool tenByte, uint8_t page, uint8_t* buffer,
                              size_t length, size_t& pageLength, uint8_t* sense,
                              uint8_t pageControl) {
  pageLength = 0;
  uint8_t cdb[10] = {};
  std::vector<uint8_t> reply(mode_allocation, 0);
  // Asks the device to leave out block descriptors, so the page follows the header directly.
  cdb[1] = 0x08;
  // The page code fills bits 5-0 and the page control bits 7-6: page 5 with control 2 gives 0x85.
  cdb[2] = uint8_t((page & 0x3F) | pageControl << 6);
  if (tenByte) {
    cdb[0] = scsi::mmc_mode_sense10;
    scsi::put_be(&cdb[7], 2, mode_allocation);
  } else {
    cdb[0] = scsi::mmc_mode_sense6;
    cdb[4] = uint8_t(mode_allocation);
  }
  // Zeroed first, so the caller gets defined bytes even when Execute returns before filling them.
  uint8_t own_sense[transport_sense_size] = {};
  size_t received = 0;
  const bool ok = Execute(cdb, drive, tenByte ? 10 : 6, reply.data(), reply.size(), false,
                          own_sense, mode_timeout, &received);
  // Fourteen bytes reach just past the additional sense code and its qualifier, at 12 and 13.
  if (sense) std::memcpy(sense, own_sense, 14);
  if (!ok) return false;
  // The stated length leaves out its own field but counts the rest of the header, hence less 6 or
  // less 3. In the 6-byte form a first byte of 23 means a page of 20 bytes, cut to 12 for a
  // 12-byte buffer.
  const size_t header = tenByte ? 8 : 4;
  // The header's mode data length is the device's word; the page handed on is never longer
  // than what arrived or than the caller's buffer.
  const long stated = tenByte ? long(scsi::get_ube(&reply[0], 2)) - 6 : long(reply[0]) - 3;
  size_t n = stated > 0 ? size_t(stated) : 0;
  n = std::min({n, received > header ? received - header : size_t(0), length});
  if (buffer) std::memcpy(buffer, reply.data() + header, n);
  pageLength = n;
  return true;
}

bool DiscTransport::ModeSelect(DriveAddress& drive, bool tenByte, bool pageFormat,
                               const uint8_t* page, size_t length, uint8_t* sense) {
  const size_t header = tenByte ? 8 : 4;
  // Header and page together must fit in 255 bytes, so a page may have 247 bytes in the 10-byte
  // form and 251 in the 6-byte form.
  if (length > mode_allocation - header) return false;
  std::vector<uint8_t> data(header + length, 0);
  if (length) std::memcpy(data.data() + header, page, length);
  uint8_t cdb[10] = {};
  cdb[1] = pageFormat ? 0x10 : 0x00;
  if (tenByte) {
    cdb[0] = scsi::mmc_mode_select10;
    scsi::put_be(&cdb[7], 2, int64_t(data.size()));
  } else {
    cdb[0] = scsi::mmc_mode_select6;
    cdb[4] = uint8_t(data.size());
  }
  return Execute(cdb, drive, tenByte ? 10 : 6, data.data(), data.size(), true, sense,
                 mode_timeout);
}

}  // namespace qr::disc
