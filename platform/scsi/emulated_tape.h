#pragma once
// An emulated tape drive (sequential-access device) whose tape is the SIMH image
// "medium.tap" in its folder; no such file means no tape in the drive. The tape is the folder
// owner's alone (0600), as every medium file is (device_folder::open_medium).
//
// Settings beside the frame's (emulated_device.h):
//   capacity=bytes          the tape's length (default 64 MiB): a write that does not fit
//                           fails with volume overflow
//   early_warning=bytes     how far before the end writes start to report end of medium
//                           (default 64 KiB)
//   write_protect=1         the tape is write-protected
//   medium_error_block=n    reading or writing the object at block n fails (medium error)
//   no_locate=1             LOCATE(10) and READ POSITION are refused, as by drives that know
//                           only the vendor commands SEEK BLOCK (0Ch) and REQUEST BLOCK
//                           ADDRESS (02h), which are always answered
//   mode_select_pf=0|1      MODE SELECT insists on this PF bit (invalid field otherwise)
//   tape_alerts=n,m,...     TapeAlert flags reported set
//   autoloader=<folder>     the changer this drive loads from by itself: MOVE MEDIUM sent to
//                           the drive (source element address in CDB bytes 4-5) and the
//                           vendor load command 02h without data (element address in CDB
//                           byte 4) move that element's tape into the drive
// State: "loaded", "position" (byte offset in the image), "block" (objects before the
// position: records and filemarks), "block_size" (0 variable), "density".

#include "platform/scsi/emulated_device.h"

namespace qr::scsi {

inline constexpr char tape_medium_file[] = "medium.tap";

class emulated_tape : public emulated_device {
 public:
  uint8_t type() const override { return type_tape; }
  std::optional<fixed_sense> not_ready(const emulated_context& ctx) const override;
  emulated_answer handle(const command& cmd, emulated_context& ctx) override;
  std::string partner_folder(const command& cmd, const key_values& settings) const override;
};

// The tape's mode pages and log pages; kept apart from the motion commands.
emulated_answer tape_mode_sense(const command& cmd, emulated_context& ctx);
emulated_answer tape_mode_select(const command& cmd, emulated_context& ctx);
emulated_answer tape_log_sense(const command& cmd, const emulated_context& ctx);

}  // namespace qr::scsi
