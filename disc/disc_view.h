#pragma once
// The files of a disc as its drive letter shows them. There is no file system driver for the
// discs the library writes, so after a load, a write or a refresh the newest session's files
// are read from the drive (through the session's directories, Joliet names first) and laid
// out read-only in the folder the drive letter stands for, each file and folder the process's
// own and read as the disc records it: its recorded owner and group read it as its mode says
// (root's 0444 or 0555 where the disc records nothing), others as its mode says for them.

#include <cstdint>
#include <string>

namespace qr::disc {

class CCDDrive;

class DiscView {
 public:
  // Empties the letter's folder and, when the disc holds an ISO 9660 session, extracts that
  // session's files into it, all through descriptors. The folder must be the process's own,
  // written by it alone and reached without a link; nothing below it is followed. False when
  // the letter has no such folder or a file could not be read.
  static bool Refresh(CCDDrive& drive);
  // The bytes the newest session's volume spans (its volume space size x 2048), as a file
  // system mounted on the disc reports its total; false when no session can be read.
  static bool VolumeBytes(CCDDrive& drive, uint64_t& bytes);
  // The host folder of a drive letter, or empty.
  static std::string Folder(char letter);
};

}  // namespace qr::disc
