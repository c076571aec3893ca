#pragma once
// How the disc library reaches its drives: each drive is a drive letter of the drive map whose
// entry is of the CD-ROM kind and names a device, "/dev/sgN" (SG_IO) or an emulated writer's
// folder, both through the platform's SCSI ports. Windows's two transports (a
// host-adapter manager and the NT pass-through) collapse into this one, which keeps the
// pass-through's shape: a device is opened for one command, or held open around a longer piece
// of work, and commands of all drives are serialised by one lock.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/scsi/scsi_port.h"

namespace qr::disc {

class DiscLogFile;

// Where a drive is and, while it is open, its port.
struct DriveAddress {
  char letter = ' ';
  uint8_t adapter = 0, target = 0, lun = 0;
  std::string device;  // "/dev/sgN" or an emulated drive's folder
  std::shared_ptr<scsi::scsi_port> port;
  bool held_open = false;
};

// Sense bytes a command gives back.
inline constexpr size_t transport_sense_size = 16;

class DiscTransport {
 public:
  DiscTransport() = default;
  DiscTransport(const DiscTransport&) = delete;
  DiscTransport& operator=(const DiscTransport&) = delete;

  // Fails without a log (the log may stay unopened).
  bool Initialize(DiscLogFile* log);
  // Takes the device of `letter` from the drive map; false when the letter is not a CD-ROM
  // drive with a device.
  bool SetDriveParameters(char letter, DriveAddress& drive);
  char GetDriveLetter(const DriveAddress& drive) const { return drive.letter; }

  bool OpenDevice(DriveAddress& drive);
  void CloseDevice(DriveAddress& drive);
  // Windows needed the volume dismounted to read the new disc; here the next read
  // through the drive map sees it anyway: open and close the device.
  bool RefreshDevice(DriveAddress& drive);

  // Sends one command; true only for good status. `sense` (16 bytes, may be null) gets the
  // fixed-format sense, or key FFh with the system error in ASC (bits 15-8) and ASCQ (bits
  // 7-0) when the command could not be sent; `transferred` the bytes that moved.
  bool Execute(const uint8_t* cdb, DriveAddress& drive, uint8_t cdbLength, uint8_t* buffer,
               size_t bufferLength, bool dataOut, uint8_t* sense, uint32_t seconds,
               size_t* transferred = nullptr);

  // MODE SENSE of one page in the 10-byte or 6-byte form. The page (from its code on) goes to
  // `buffer` and its length to `pageLength`: the length the header gives, cut to what the
  // device actually sent and to the buffer.
  bool ModeSense(DriveAddress& drive, bool tenByte, uint8_t page, uint8_t* buffer, size_t length,
                 size_t& pageLength, uint8_t* sense, uint8_t pageControl);
  // MODE SELECT of `length` bytes behind an empty header, with or without page format.
  bool ModeSelect(DriveAddress& drive, bool tenByte, bool pageFormat, const uint8_t* page,
                  size_t length, uint8_t* sense);

 private:
  bool OpenLocked(DriveAddress& drive, int& error);

  std::mutex lock_;
  bool ready_ = false;
  DiscLogFile* log_ = nullptr;
};

}  // namespace qr::disc
