/*
 * Writes, blanks and closes CDs by sending MMC commands and editing the drive's write parameters
 * page. In a track-at-once write PrepareWrite locks the drive and holds it open, InitTAO selects
 * the mode and yields the first address, WriteData sends blocks, FinishTAO closes, and EndWrite
 * undoes the lock and the hold. SetWriteMode is the shared step behind the mode choices, and
 * close_sync the one behind the track and session closes.
 */
#include <cstring>

#include "disc/cd_writer.h"
#include "platform/scsi/byte_fields.h"
#include "platform/scsi/mmc_opcodes.h"

namespace qr::disc {

namespace {
constexpr uint32_t T = 30;
constexpr uint16_t default_pause = 150;
constexpr uint8_t close_function_track = 1;
constexpr uint8_t close_function_session = 2;
constexpr uint8_t write_type_tao = 1;
constexpr uint8_t track_mode_data = 4;
constexpr uint8_t block_mode1 = 8;
constexpr uint8_t block_mode2_form1 = 10;
constexpr uint8_t session_cdrom_xa = 0x20;
}  // namespace

// Edits the page the drive reports instead of building a new one, so that fields not handled here
// keep the drive's values. Both failures are stored here with the drive's error record.
bool CCDWriterMMC::SetWriteMode(bool closeDisc, bool testWrite, uint8_t writeType,
                                uint8_t trackMode, uint8_t dataBlockType,
                                uint8_t sessionFormat, uint16_t pauseLength) {
  uint8_t page[write_page_buffer] = {};
  size_t length = 0;
  if (!GetWriteModePage(page, length, 0)) {
    Trace("SetWriteMode failed to get write parameters.", error_.sense, sizeof error_.sense);
    Fail(write_error_drive, "Error sensing drive write mode parameters.");
    return false;
  }
  // The mask below drops bit 0x40, so protection left on earlier goes off unless it is asked for
  // and the drive has it. A protected track-at-once test write gives 0x40 | 0x10 | 1 = 0x51
  // besides the two kept bits.
  const uint8_t bufe = burn_proof_ && HasBufFlag() ? 0x40 : 0;
  page[2] = uint8_t((page[2] & 0xA0) | bufe | (testWrite ? 0x10 : 0) | (writeType & 0x0F));
  // With both top bits clear the session close finalises the disc; with both set it stays open for
  // another session. An open disc and a data track give 0xC0 | 4 = 0xC4 plus the kept bits.
  page[3] = uint8_t((page[3] & 0x30) | (closeDisc ? 0x00 : 0xC0) | (trackMode & 0x0F));
  page[4] = uint8_t((page[4] & 0xF0) | (dataBlockType & 0x0F));
  page[8] = sessionFormat;
  std::memset(&page[10], 0, 4);
  // 0xFFFF asks for the default pause of 150 blocks, which is 2 seconds at 75 blocks a second.
  scsi::put_be(&page[14], 2, pauseLength == 0xFFFF ? default_pause : pauseLength);
  if (!SetWriteModePage(page, length)) {
    Trace("SetWriteMode failed to set write parameters.", error_.sense, sizeof error_.sense);
    Fail(write_error_drive, "Error setting drive write mode.");
    return false;
  }
  return true;
}

bool CCDWriterMMC::SetTrackWriteMode(CTrack& track) {
  uint8_t mode = 0, block = 0, session = 0;
  switch (track.GetTrackMode()) {
    case 1: mode = track_mode_data; block = block_mode1; break;
    case 2: mode = track_mode_data; block = block_mode2_form1; session = session_cdrom_xa; break;
    case 0: break;
    default:
      Fail(write_error_track_type, "Invalid track type for write mode", false);
      return false;
  }
  if (SetWriteMode(close_disc_, test_write_, write_type_tao, mode, block, session, 0xFFFF))
    return true;
  Fail(write_error_drive, "Error setting track write mode", false);
  return false;
}

bool CCDWriterMMC::EraseDiscSync(bool quick, uint32_t seconds) {
  Trace("CCDWriterMMC::EraseDiscSync - Start.");
  HoldOpen(true);
  SyncCache(close_seconds);
  // Bit 0x10 lets BLANK return at once, so the end of the erase is seen by WaitUntilReady; bit
  // 0x01 asks for the minimal blanking.
  const uint8_t cdb[12] = {scsi::mmc_blank, uint8_t(quick ? 0x11 : 0x10)};
  bool ok = Send(cdb, 12, nullptr, 0, false, seconds, nullptr);
  if (!ok) {
    Trace("CCDWriterMMC::EraseDiscSync - Failed.", error_.sense, sizeof error_.sense);
    Fail(write_error_drive, "Error erasing disc.");
  } else if (!(ok = WaitUntilReady(seconds))) {
    Trace("CCDWriterMMC::EraseDiscSync - Completion Failed.");
    Fail(write_error_drive, "Error completing disc erase.");
  }
  if (!ok) {
    Post(notice_error);
    HoldOpen(false);
    return false;
  }
  SyncCache(close_seconds);
  HoldOpen(false);
  Post(notice_erase_complete);
  Trace("CCDWriterMMC::EraseDiscSync - Complete.");
  return true;
}

bool CCDWriterMMC::FormatDisc(const uint8_t* parameters, size_t length, uint8_t byte1,
                              uint32_t seconds) {
  const uint8_t cdb[6] = {scsi::mmc_format_unit, byte1};
  std::vector<uint8_t> list(parameters, parameters + length);
  if (Send(cdb, 6, list.data(), list.size(), true, seconds, nullptr)) return true;
  Trace("FormatDisc Failed.", error_.sense, sizeof error_.sense);
  return false;
}

bool CCDWriterMMC::close_command(uint8_t function, uint16_t number, uint32_t seconds,
                                 bool immediate) {
  uint8_t cdb[10] = {scsi::mmc_close_track_session, uint8_t(immediate ? 1 : 0), function};
  scsi::put_be(&cdb[4], 2, number);
  return Send(cdb, 10, nullptr, 0, false, seconds, nullptr);
}

struct CCDWriterMMC::close_texts {
  const char* start;
  const char* complete;
  const char* failed;
  const char* completion_failed;
  const char* error;
  const char* completion_error;
};

// The close is sent as immediate, so its success means that the drive accepted it; the second wait
// decides whether it was carried out. `seconds` bounds the command, not the waits.
bool CCDWriterMMC::close_sync(uint8_t function, uint16_t number, uint32_t seconds,
                              const close_texts& texts) {
  Trace(texts.start);
  WaitUntilReady();
  if (!close_command(function, number, seconds, true)) {
    Trace(texts.failed);
    Fail(write_error_drive, texts.error);
    return false;
  }
  if (!WaitUntilReady()) {
    Trace(texts.completion_failed);
    Fail(write_error_drive, texts.completion_error);
    return false;
  }
  Trace(texts.complete);
  return true;
}

bool CCDWriterMMC::CloseTrackSessionSync(uint8_t function, uint16_t number, uint32_t seconds) {
  static const close_texts texts = {
      "CCDWriterMMC::CloseTrackSessionSync - Start.",
      "CCDWriterMMC::CloseTrackSessionSync - Complete.",
      "CCDWriterMMC::CloseTrackSessionSync - Failed.",
      "CCDWriterMMC::CloseTrackSessionSync - Completion Failed.",
      "Error occurred closing Track/Session - Border/RZone.",
      "Error occurred completing closing Track/Session - Border/RZone."};
  return close_sync(function, number, seconds, texts);
}

bool CCDWriterMMC::CloseSessionSync(bool closeDisc, uint32_t seconds) {
  (void)closeDisc;  // finalising is chosen by the write parameters page
  static const close_texts texts = {
      "CCDWriterMMC::CloseSessionSync - Start.",
      "CCDWriterMMC::CloseSessionSync - Complete.",
      "CCDWriterMMC::CloseSessionSync - Failed.",
      "CCDWriterMMC::CloseSessionSync - Completion Failed.",
      "Error occurred closing track/session.",
      "Error occurred completing closing track/session."};
  return close_sync(close_function_session, 0, seconds, texts);
}

bool CCDWriterMMC::CloseTrackSync(uint16_t track, uint32_t seconds) {
  static const close_texts texts = {
      "CCDWriterMMC::CloseTrackSync - Start.", "CCDWriterMMC::CloseTrackSync - Complete.",
      "CCDWriterMMC::CloseTrackSync - Failed.",
      "CCDWriterMMC::CloseTrackSync - Completion Failed.", "Error occurred closing track.",
      "Error occurred completing closing Track."};
  return close_sync(close_function_track, track, seconds, texts);
}

bool CCDWriterMMC::PerformOPC(uint32_t seconds) {
  const uint8_t cdb[10] = {scsi::mmc_send_opc, 1};
  if (Send(cdb, 10, nullptr, 0, false, seconds, nullptr)) {
    WaitForDriveReady(100);
    return true;
  }
  Trace("PerformOPC Failed.", error_.sense, sizeof error_.sense);
  return false;
}

bool CCDWriterMMC::ReadFormatCapacities(uint8_t* buffer) {
  uint8_t cdb[12] = {scsi::mmc_read_format_capacities};
  scsi::put_be(&cdb[7], 2, format_capacities_size);
  if (Send(cdb, 12, buffer, format_capacities_size, false, T, nullptr)) return true;
  Trace("ReadCapacity Failed.", error_.sense, sizeof error_.sense);
  return false;
}

bool CCDWriterMMC::ReserveTrack(uint32_t blocks) {
  uint8_t cdb[10] = {scsi::mmc_reserve_track};
  scsi::put_be(&cdb[5], 4, blocks);
  if (Send(cdb, 10, nullptr, 0, false, T, nullptr)) return true;
  Trace("Reserve Track Failed.", error_.sense, sizeof error_.sense);
  return false;
}

// The track check comes first, so an empty list fails before the drive is locked or held.
bool CCDWriterMMC::PrepareWrite() {
  blocks_per_command_ = cd_blocks_per_command;
  ResetErrorRecord();
  if (tracks_->TrackCount() == 0) {
    Fail(write_error_no_tracks, "No tracks to write.");
    return false;
  }
  ReZeroDrive();
  WaitForDriveReady(10);
  ResetWriteParameters();
  SetWriteSpeed(GetCurrentWriteSpeed());
  ResetWriteParameters();
  Lock();
  ReadDiscInfo();
  // The switch in page[3] is changed when bit 0 of page[2] is set; otherwise nothing is sent back.
  // A failure is traced and the write goes on without the setting.
  if (HasSwitchableProtection()) {
    uint8_t page[underrun_page_buffer] = {};
    size_t length = 0;
    bool ok = GetBufferUnderrunModePage(page, length, 0);
    if (ok && (page[2] & 1)) {
      page[3] = uint8_t((page[3] & 0xFE) | (burn_proof_ ? 1 : 0));
      ok = SetBufferUnderrunModePage(page, length);
    }
    if (!ok) Trace("Attempt to set Burn Proof mode page failed.");
  }
  HoldOpen(true);
  return true;
}

bool CCDWriterMMC::InitTAO(uint32_t& address) {
  Trace("CCDWriterMMC::InitTAO - CD/CDRW.");
  WaitForDriveReady(10);
  // Mode 1 data is a starting choice; SetTrackWriteMode sets the mode that fits a track. The
  // result of PerformOPC is not used, so a drive that refuses it still gets the write.
  if (SetWriteMode(close_disc_, test_write_, write_type_tao, track_mode_data, block_mode1, 0,
                   0xFFFF)) {
    PerformOPC(400);
    address = GetNextWritableAddress();
    return true;
  }
  Fail(write_error_write_mode, "Error selecting TAO write mode.", false);
  address = 0;
  return false;
}

bool CCDWriterMMC::FinishTAO() {
  Trace("CCDWriterMMC::FinishTAO - CD/CDRW.");
  // Blocks still in the drive's cache must reach the disc before the session around them is
  // closed.
  SyncCache(close_seconds);
  if ((!close_disc_ && !close_session_) || test_write_) return true;
  Post(close_disc_ ? notice_closing_disc : notice_closing_session);
  // The page is set again because a track may have left another mode in it, and because
  // CloseSessionSync ignores its closeDisc argument: with close_disc_ off and close_session_ on,
  // the top bits 0xC0 set here keep the disc open.
  if (!SetWriteMode(close_disc_, test_write_, write_type_tao, track_mode_data, block_mode1, 0,
                    0xFFFF)) {
    Fail(write_error_drive, close_disc_ ? "Error setting mode to close disc"
                                        : "Error setting mode to close session.");
    return false;
  }
  if (!CloseSessionSync(close_disc_, close_seconds)) {
    Fail(write_error_drive, close_disc_ ? "Error closing disc" : "Error closing session");
    return false;
  }
  return true;
}

// The cache is flushed while the drive is still locked and held. release_dao turns raw mode off,
// so that a later write does not go through the released cue sheet.
bool CCDWriterMMC::EndWrite() {
  SyncCache(close_seconds);
  WaitForDriveReady(10);
  ReadDiscInfo();
  HoldOpen(false);
  Unlock();
  Stop();
  release_dao();
  return true;
}

// Addresses before the program area are negative and wrap: -150 goes out as 0xFFFFFF6A, and five
// commands of 27 blocks and one of 15 bring it to 0. `address` moves on after success alone, so a
// retry sends the same blocks to the same place.
bool CCDWriterMMC::WriteData(const uint8_t* buffer, size_t bytes, uint32_t& address,
                             uint32_t count) {
  // A drive still busy with an earlier long write is asked again, within a bound, so that a
  // drive stuck in that state fails the write instead of hanging it.
  constexpr int max_repeats = 100000;
  uint8_t cdb[10] = {scsi::mmc_write10};
  scsi::put_be(&cdb[2], 4, address);
  scsi::put_be(&cdb[7], 2, count);
  for (int attempt = 0; attempt < max_repeats; ++attempt) {
    if (Send(cdb, 10, const_cast<uint8_t*>(buffer), bytes, true, 200, nullptr)) {
      address += count;
      return true;
    }
    // Key 2 with 04/08 means that a long write is in progress. A failure with an all-zero record
    // names no cause and is tried again too; any other error ends the loop at once.
    const bool busy = error_.key == 2 && error_.asc == 4 && error_.ascq == 8;
    const bool empty = error_.key == 0 && error_.asc == 0 && error_.ascq == 0;
    if (!busy && !empty) break;
  }
  Trace("WriteData Failed.", error_.sense, sizeof error_.sense);
  return false;
}

}  // namespace qr::disc
