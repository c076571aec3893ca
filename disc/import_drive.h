#pragma once
// ImportDrive: what the multisession import needs of a drive. The drive object of the drive
// command set provides it; tests and the image-file import stand in for it.

#include <cstddef>
#include <cstdint>

namespace qr::disc {

class ImportDrive {
 public:
  virtual ~ImportDrive() = default;
  // Polls up to `polls` times until the drive is ready; true when it is.
  virtual bool WaitForDriveReady(int polls) = 0;
  // Refreshes the drive's disc information; true when it could be read.
  virtual bool ReadDiscInfo() = 0;
  // Reads `blocks` blocks of 2048 bytes from `address` into `buffer` (room for `bytes`);
  // false when the drive could not deliver them all.
  virtual bool ReadData(uint32_t address, uint32_t blocks, uint8_t* buffer, size_t bytes) = 0;
};

}  // namespace qr::disc
