#pragma once
// An emulated medium changer whose tapes are files: storage slot i is "slot<i>.tap" in its
// folder, transport element i "transport<i>.tap", import/export element i "port<i>.tap", and
// data transfer element i the tape drive folder named by the setting "drive<i>" (its
// "medium.tap"). A volume tag travels with its tape as the text file of the same name with
// ".tag" in place of ".tap". Moves rename the files, so a tape the changer puts into a drive
// is the drive's tape (the drive is loaded, as an autoloading drive does). Each tape file is
// its folder owner's alone (0600), put right wherever the changer finds it.
//
// Settings beside the frame's (emulated_device.h):
//   slots=n, transports=n (default 1), ports=n (import/export, default 0), drive0=<folder>...
//   drive0_address=T:L      the drive's target and LUN, reported in its element descriptor
//   first_transport, first_drive, first_slot, first_port   element addresses (defaults 0, 1,
//                           then each kind after the one before, in that order)
//   direct=0                storage and import/export elements reach the drives only through
//                           a transport element (default 1: every move is direct)
//   voltags=0               the changer reads no volume tags (a request for them is refused)
//   needs_unload=1          a tape is taken from a drive only after the drive unloaded it
//   hp_unique=1             LOAD/UNLOAD sent to the changer moves between slot (CDB byte 3
//                           + 1) and the first drive
// State: "source.<address>" (the storage element a medium came from), "placed.<address>"
// (an import/export element filled by the changer, not by an operator).
//
// Locks: a move holds the changer's lock and then takes the drive's; a drive never takes a
// changer's lock, so the two never wait on each other.

#include "platform/scsi/emulated_device.h"

namespace qr::scsi {

// An autoloading drive's own load command: moves the medium at element `source` of the
// changer in `changer_folder` into the drive whose context is `drive` (its state is changed
// in place). The caller holds the changer's lock and the drive's, taken in that order.
emulated_answer changer_load_drive(const std::string& changer_folder, int source,
                                   emulated_context& drive);

class emulated_changer : public emulated_device {
 public:
  uint8_t type() const override { return type_changer; }
  emulated_answer handle(const command& cmd, emulated_context& ctx) override;
};

}  // namespace qr::scsi
