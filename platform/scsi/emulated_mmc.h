#pragma once
// An emulated CD/DVD writer (MMC) whose disc is the medium of mmc_medium.h in its folder. It
// answers the drive queries and the writing commands: WRITE(10) (on sequential media only at a
// track's next writable address), RESERVE TRACK, CLOSE TRACK/SESSION, BLANK, FORMAT UNIT,
// SEND OPC, SEND CUE SHEET (session-at-once only), SET CD SPEED and SYNCHRONIZE CACHE.
//
// Disc-at-once on a CD, in the write parameters page's write type 2 (session-at-once: SEND
// CUE SHEET first, then WRITE from address -150 in the block sizes the sheet's data forms
// give) or 3 (raw: blocks of 2352 bytes and the sub-channel the page's data block type names,
// 1 P-Q 16 bytes, 2 and 3 P-W 96 bytes, from the lead-in on). The writes must follow each other
// without a gap; mode 1 blocks at addresses from 0 land in the image (a raw block only when it
// is a mode 1 sector: its user data). SYNCHRONIZE CACHE ends the write and closes the session
// (finalised when the page's multi-session field is 00b). What the drive received is kept for
// the tests in the folder: "cue_sheet.bin" (the sheet as sent) and "subchannel.bin" (the
// sub-channel of every raw block in order), with state "raw_first" (the first raw block's
// address) and "raw_sub_size".
//
// Settings beside the frame's (emulated_device.h), the drive's profile:
//   type=mmc
//   writes=cdr,cdrw,dvdr,dvdrw,dvdpr,dvdprw,dvdram   media it writes (none: a reader)
//   dvd=0|1                 reads DVDs (default: when it writes one)
//   test_write=0|1          simulated writing on CD-R/RW and DVD-R/RW (default 1 for writers)
//   underrun=none|buf|vendor|switchable   buffer-underrun protection: the capabilities
//                           page's BUF bit, or the vendor page 30h (fixed or switchable)
//   raw=1, sao=0, rw_subcode=1   CD mastering abilities (session-at-once defaults on; raw
//                           writing takes P-W sub-channel only with rw_subcode)
//   buffer_kb=n, max_read_speed=n, max_write_speed=n (CD, KB/s), dvd_write_speed=n
//   loading=0..5            the loading mechanism (default 1, tray)
//   mode6_only=1            only the 6-byte MODE SENSE/SELECT are understood
//   no_config=1             GET CONFIGURATION is unknown (an older drive)
//   operation_polls=n       an immediate BLANK, FORMAT UNIT or CLOSE TRACK/SESSION keeps
//                           the drive "operation in progress" for the next n commands
// State: "tray_open", "prevent", "page05" (the write parameters page in hexadecimal),
// "protection" (vendor page switch), "read_speed", "write_speed", "busy_until",
// "block_size".

#include "platform/scsi/emulated_device.h"
#include "platform/scsi/mmc_medium.h"

namespace qr::scsi {

class emulated_mmc : public emulated_device {
 public:
  uint8_t type() const override { return type_cdrom; }
  std::optional<fixed_sense> not_ready(const emulated_context& ctx) const override;
  emulated_answer handle(const command& cmd, emulated_context& ctx) override;
};

// The drive's profile as its settings give it.
struct mmc_profile {
  explicit mmc_profile(const key_values& settings);
  bool writes(mmc_kind kind) const { return (writes_mask >> int(kind)) & 1; }
  bool writes_cd() const { return writes(mmc_kind::cdr) || writes(mmc_kind::cdrw); }
  bool writes_dvd_minus() const { return writes(mmc_kind::dvdr) || writes(mmc_kind::dvdrw); }

  uint32_t writes_mask = 0;
  bool dvd = false;
  bool test_write = false;
  bool buf = false;
  bool vendor_page = false;
  bool vendor_switch = false;
  bool raw = false, sao = true, rw_subcode = false;
  bool mode6_only = false;
  bool no_config = false;
  uint16_t buffer_kb = 2048, max_read_speed = 7056, max_write_speed = 7056,
           dvd_write_speed = 11080;
  uint8_t loading = 1;
};

// The mode pages and the feature descriptors, kept apart from the medium commands. The medium
// is null for an empty tray.
emulated_answer mmc_mode_sense_answer(const command& cmd, emulated_context& ctx, const mmc_medium* disc);
emulated_answer mmc_mode_select_answer(const command& cmd, emulated_context& ctx, const mmc_medium* disc);
emulated_answer mmc_configuration_answer(const command& cmd, const emulated_context& ctx,
                                      const mmc_medium* disc);
// The write parameters page now in force (52 bytes).
std::vector<uint8_t> mmc_write_page(const emulated_context& ctx);

// Disc-at-once: SEND CUE SHEET, a WRITE in session-at-once or raw mode, and the end of such a
// write at SYNCHRONIZE CACHE (nothing when none runs).
inline constexpr char mmc_cue_sheet_record[] = "cue_sheet.bin";
inline constexpr char mmc_subchannel_record[] = "subchannel.bin";
emulated_answer mmc_cue_sheet_answer(const command& cmd, emulated_context& ctx, mmc_medium& disc);
emulated_answer mmc_dao_write_answer(const command& cmd, emulated_context& ctx, mmc_medium& disc);
void mmc_dao_end(emulated_context& ctx, mmc_medium& disc);
bool mmc_dao_write_type(const emulated_context& ctx);

}  // namespace qr::scsi
