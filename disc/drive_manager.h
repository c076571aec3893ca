#pragma once
// DriveManager: finds the CD/DVD drives once per process and keeps one drive object per drive.
// The drives are the CD-ROM letters of the drive map that name a device (disc_transport.h),
// walked from A to Z; each is prepared (INQUIRY and capabilities), given its class by the
// writer selection and kept in the order found. A drive that fails INQUIRY is left out.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disc/cd_drive.h"
#include "disc/disc_transport.h"

namespace qr::disc {

class DiscLogFile;

// What the library reports of the system it runs on: the platform layer's Windows version
// (kind 6, the NT family the pass-through served).
struct OsInformation {
  int kind = 1;
  int major = 0, minor = 0, build = 0;
  std::string service_pack, name, summary;

  static OsInformation Current();
};

class DriveManager {
 public:
  DriveManager();
  ~DriveManager();
  DriveManager(const DriveManager&) = delete;
  DriveManager& operator=(const DriveManager&) = delete;

  // Runs the bus initialisation and the enumeration; `forceAspi` is accepted and ignored,
  // there being one transport. False (and no drives) when the transport cannot start.
  bool Initialize(bool logging, DiscLogFile* log, bool forceAspi);
  uint16_t GetDriveCount() const { return uint16_t(drives_.size()); }
  CCDDrive* GetDrive(uint16_t index) const;
  void RefreshDevice(CCDDrive* drive);
  bool IsInitialized() const { return initialized_; }
  const OsInformation& Os() const { return os_; }

 private:
  bool InitializeBus();
  void EnumerateByLetter();
  void Log(const char* text);

  OsInformation os_;
  std::vector<std::unique_ptr<CCDDrive>> drives_;
  std::unique_ptr<DiscTransport> transport_;
  DiscLogFile* log_ = nullptr;
  bool logging_ = false, force_aspi_ = false, initialized_ = false;
};

}  // namespace qr::disc
