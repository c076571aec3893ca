#pragma once
// The writer classes a drive's lasting object may have. The selection makes them from a
// prepared drive, whose every member they take over; their writing, erasing and closing
// operations build on the drive command set.

#include "disc/cd_drive.h"

namespace qr::disc {

// What every writer shares: the write settings and the worker threads.
class CCDWriter : public CCDDrive {
 public:
  explicit CCDWriter(const CCDDrive& prepared) : CCDDrive(prepared) {}
};

// Writes CD-R and CD-RW media on MMC drives.
class CCDWriterMMC : public CCDWriter {
 public:
  explicit CCDWriterMMC(const CCDDrive& prepared) : CCDWriter(prepared) {}
};

// Writes DVD media, and CDs as the CD writer does.
class CDVDWriter : public CCDWriterMMC {
 public:
  explicit CDVDWriter(const CCDDrive& prepared) : CCDWriterMMC(prepared) {}
};

}  // namespace qr::disc
