#pragma once
// For tests that drive whole backups: a user pushing the tray of a disc drive in. The drive
// reads the disc and its letter shows the disc's files.

#include "disc/zovev.h"

namespace qr::disc::testing {

inline void close_tray(char letter) {
  ZOvEv disc;
  char own[2] = {};
  for (int i = 0; i < disc.GetDriveCount(); ++i) {
    disc.GetDriveLetter(i, own);
    if (own[0] == letter && disc.OpenDrive(i)) disc.Load();
  }
}

}  // namespace qr::disc::testing
