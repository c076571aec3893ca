/*
 * Adds DVD handling to the CD writer: it identifies the medium, selects the write mode, prepares
 * and closes track-at-once and disc-at-once writes, and erases rewritable discs. Most steps hand
 * CD media to CCDWriterMMC and otherwise branch on disc_info_.media, which is saved and put back
 * around reads of the disc's state. InitTAO or InitDAO must run before its Finish counterpart,
 * because was_blank_, sessions_ and last_track_ carry the disc's state from before the write to
 * the closing commands.
 */
#include <cstring>
#include <vector>

#include "disc/cd_writer.h"
#include "platform/scsi/byte_fields.h"
#include "platform/scsi/mmc_opcodes.h"

namespace qr::disc {

namespace {
constexpr uint32_t T = 30;
constexpr uint32_t start_area_blocks = 32;
constexpr uint32_t quick_erase_blocks = 640;
constexpr uint32_t erase_reserved_blocks = 49000;
constexpr int appendable_polls = 600;  // a bound on the wait after a quick format or grow
constexpr uint16_t feature_plus_rw = 0x2A, feature_plus_r = 0x2B, feature_minus_rw = 0x2F;

// Bit 0 of byte 2 is the feature's Current bit: set when the feature applies to the loaded medium,
// not merely when the drive supports it. The length check keeps a short reply from counting as an
// answer.
bool feature_current(CCDDrive& drive, uint16_t feature) {
  uint8_t descriptor[16] = {};
  size_t length = sizeof descriptor;
  return drive.GetConfiguration(feature, descriptor, length) && length >= 3 &&
         (descriptor[2] & 1);
}
}  // namespace

bool CDVDWriter::DetermineMediaType() {
  if (feature_current(*this, feature_plus_rw)) {
    Trace("CDVDWriter::DetermineMediaType - DVD+RW reported.");
    disc_info_.media = media_dvd_plus_rw;
    return true;
  }
  if (feature_current(*this, feature_plus_r)) {
    Trace("CDVDWriter::DetermineMediaType - DVD+R reported.");
    disc_info_.media = media_dvd_plus_r;
    return true;
  }
  // This feature alone does not tell DVD-R from DVD-RW, so the result stays false and ReadDiscInfo
  // goes on to the book type.
  if (feature_current(*this, feature_minus_rw))
    Trace("CDVDWriter::DetermineMediaType - DVD-R/RW reported.");
  return false;
}

bool CDVDWriter::ReadDvdStructure(uint8_t& book) {
  std::vector<uint8_t> reply(2052);
  uint8_t cdb[12] = {scsi::mmc_read_dvd_structure};
  scsi::put_be(&cdb[8], 2, reply.size());
  if (!Send(cdb, 12, reply.data(), reply.size(), false, T, nullptr)) {
    Trace("Read DVD Structure Failed.");
    return false;
  }
  // The reply has a 4-byte header, so byte 4 is the first of the physical format data; its high
  // four bits are the book type. A byte of 0x25 gives book 2.
  book = reply[4] >> 4;
  return true;
}

bool CDVDWriter::ReadDiscInfo() {
  const bool read = CCDDrive::ReadDiscInfo();
  if (!IsReady()) return false;
  if (!DetermineMediaType()) {
    uint8_t book = 0;
    // With neither a DVD+ feature nor a DVD structure to go by, the base class's result and media
    // value stand.
    if (!ReadDvdStructure(book)) return read;
    static const struct { uint8_t book; const char* text; } books[] = {
        {media_dvd_rom, "DVD-ROM"}, {media_dvd_ram, "DVD-RAM"}, {media_dvd_r, "DVD-R"},
        {media_dvd_rw, "DVD-RW"}, {media_dvd_plus_rw, "DVD+RW"}, {media_dvd_plus_r, "DVD+R"}};
    const char* name = "Not Reported";
    for (const auto& b : books)
      if (b.book == book) {
        name = b.text;
        disc_info_.media = book;
      }
    Trace((std::string("CDVDWriter::ReadDiscInfo - DVD Book Type: ") + name).c_str());
  }
  // Once the medium has answered as a DVD the information counts as valid, even if the base
  // class's read failed or the book type is not in the table; in the latter case media keeps its
  // earlier value.
  disc_info_.valid = true;
  return true;
}

bool CDVDWriter::PrepareWrite() {
  if (!CCDWriterMMC::PrepareWrite()) return false;
  blocks_per_command_ = IsCdMedia() ? cd_blocks_per_command : dvd_blocks_per_command;
  return true;
}

// Fills the write parameters mode page (05h) from the medium and the close_disc_ and test_write_
// flags. It starts from the drive's own page so that fields not set here keep the drive's values.
bool CDVDWriter::SetDvdWriteMode() {
  uint8_t page[write_page_buffer] = {};
  size_t length = 0;
  const uint8_t media = disc_info_.media;
  if (!GetWriteModePage(page, length, 0)) {
    // Only DVD-RAM may go on without a page from the drive: a zeroed one is built, whose length
    // byte leaves out the two header bytes. The final return likewise accepts a DVD-RAM drive that
    // refuses the page.
    if (media != media_dvd_ram) return false;
    length = write_page_buffer;
    std::memset(page, 0, sizeof page);
    page[0] = 0x05;
    page[1] = uint8_t(length - 2);
  }
  const bool plus = media == media_dvd_plus_r || media == media_dvd_plus_rw;
  // The low bits are the write type, 2 for DVD+ media and 0 (packet) for the rest; 0x10 is test
  // write, 0x40 buffer underrun protection and 0x20 marks the link size as valid. DVD+R without a
  // test gives 0x62, DVD-R with one 0x70.
  page[2] = uint8_t((plus ? 2 : 0) | (test_write_ ? 0x10 : 0) | 0x40 | 0x20);
  // The top two bits say whether another session may follow: 11 (0xC4, 0xE5) leaves the disc open,
  // 00 (0x04, 0x25) does not. The 0x20 bit, set for the other media only, selects fixed packets,
  // whose size of 16 goes into bytes 10 to 13.
  page[3] = plus ? (close_disc_ ? 0x04 : 0xC4) : (close_disc_ ? 0x25 : 0xE5);
  page[4] = 8;
  page[5] = 16;
  page[8] = 0;
  scsi::put_be(&page[10], 4, plus ? 0 : 16);
  scsi::put_be(&page[14], 2, 150);
  return SetWriteModePage(page, length) || media == media_dvd_ram;
}

bool CDVDWriter::SetTrackWriteMode(CTrack& track) {
  // The mode depends on the medium, so the disc information is read afresh before choosing between
  // the CD and DVD paths.
  ReadDiscInfo();
  if (IsCdMedia()) return CCDWriterMMC::SetTrackWriteMode(track);
  if (SetDvdWriteMode()) return true;
  Fail(write_error_drive, "Error setting DVD write mode", false);
  return false;
}

// Sends FORMAT UNIT with a 4-byte header and one 8-byte descriptor: block count, format type in
// the upper six bits of byte 8 (0x26 becomes 0x98) and a type-dependent last byte. The header's
// 0x82 includes the immediate bit, so the command can return while the drive is still working,
// hence the wait before the cache is flushed.
bool CDVDWriter::format_unit(uint8_t type, uint32_t blocks, uint8_t parameter) {
  uint8_t list[12] = {0, 0x82, 0, 8};
  scsi::put_be(&list[4], 4, blocks);
  list[8] = uint8_t(type << 2);
  list[11] = parameter;
  if (!FormatDisc(list, sizeof list, 0x11, close_seconds)) return false;
  WaitForDriveReady(1000);
  SyncCache(close_seconds);
  return true;
}

bool CDVDWriter::StartBackgroundFormat(uint32_t blocks) {
  const uint8_t state = disc_info_.GetBackgroundFormatStatus();
  // States 2 (running) and 3 (complete) need no command. State 1 is a format that was begun and
  // stopped, so it is resumed with parameter 1; otherwise a new one starts with 0.
  if (state == 2 || state == 3) return true;
  return format_unit(0x26, blocks, state == 1 ? 1 : 0);
}

bool CDVDWriter::wait_appendable() {
  const uint8_t media = disc_info_.media;
  for (int poll = 0; poll < appendable_polls; ++poll) {
    // The base class's read is called directly, which skips the DVD media detection on each poll;
    // the known media value is then put back. Running out of polls counts as failure.
    CCDDrive::ReadDiscInfo();
    disc_info_.media = media;
    if (disc_info_.GetDiscStatus() == disc_appendable) return true;
    WaitForDriveReady(1);
  }
  return false;
}

// Type 0x15 formats a blank DVD-RW and 0x13 grows its last session. Both succeed only once the
// disc reports itself appendable, and a refused format is not polled for.
bool CDVDWriter::QuickFormat() { return format_unit(0x15, 0, 16) && wait_appendable(); }
bool CDVDWriter::QuickGrow() { return format_unit(0x13, 0, 16) && wait_appendable(); }

bool CDVDWriter::InitTAO(uint32_t& address) {
  ReadDiscInfo();
  ReadTableOfContents();
  if (IsCdMedia()) return CCDWriterMMC::InitTAO(address);
  const uint32_t total = tracks_->ComputeTotalSize();
  // Taken before the formatting below can change the disc's status, since FinishTAO needs to know
  // how the disc was found.
  was_blank_ = disc_info_.GetDiscStatus() == disc_empty;
  sessions_ = disc_info_.GetNumberOfSessions();
  last_track_ = toc_.GetLastTrack();
  if (!SetDvdWriteMode()) {
    Fail(write_error_write_mode, "Error selecting DVD write mode.", false);
    address = 0;
    return false;
  }
  const uint8_t media = disc_info_.media;
  address = GetNextWritableAddress();
  disc_info_.media = media;
  CTrack* first = tracks_->GetTrack(1);
  switch (media) {
    case media_dvd_r:
      Trace("CDVDWriter::InitTAO - DVD-R.");
      if (was_blank_) return true;
      Trace("CDVDWriter::InitTAO - ReservingTrack.");
      // The reservation is rounded up to a multiple of 32 blocks: 33 become 64, while 64 stay 64.
      // A blank DVD-R returns above without one.
      if (ReserveTrack((total + 31) / 32 * 32)) {
        Trace("CDVDWriter::InitTAO - ReservingTrack Complete.");
        return true;
      }
      Trace("CDVDWriter::InitTAO - ReservingTrack Error");
      Fail(write_error_drive, "Error reserving DVD-R track/Session blocks.");
      return false;
    case media_dvd_rw:
      Trace("CDVDWriter::InitTAO - DVD-RW.");
      if (was_blank_) {
        Trace("CDVDWriter::InitTAO - StartQuickFormat Start.");
        if (!QuickFormat()) {
          Trace("CDVDWriter::InitTAO - StartQuickFormat Error.");
          Fail(write_error_drive, "Error Performing DVD-RW Quick Format.");
          return false;
        }
        Trace("CDVDWriter::InitTAO - StartQuickFormat Complete.");
      } else {
        Trace("CDVDWriter::InitTAO - StartQuickGrow Start.");
        if (!QuickGrow()) {
          Trace("CDVDWriter::InitTAO - StartQuickGrow Error.");
          Fail(write_error_drive, "Error Growing last DVD session.");
          return false;
        }
        Trace("CDVDWriter::InitTAO - StartQuickGrow Complete");
      }
      // Formatting or growing moves the place where writing may start, so the address obtained
      // earlier is out of date.
      address = GetNextWritableAddress();
      disc_info_.media = media;
      return true;
    case media_dvd_plus_r:
      Trace("CDVDWriter::InitTAO - DVD+R.");
      return true;
    case media_dvd_plus_rw:
      Trace("CDVDWriter::InitTAO - DVD+RW.");
      // DVD+RW can be overwritten anywhere, so new data goes right after the imported volume. With
      // none imported, writing starts at 0 and the disc is treated as blank, which keeps FinishTAO
      // from rewriting the start area.
      address = first ? first->GetImportedVolumeEnd() : 0;
      if (address == 0) was_blank_ = true;
      Trace("CDVDWriter::InitTAO - StartBkFormat Start.");
      if (!StartBackgroundFormat(0xFFFFFFFF)) {
        Trace("CDVDWriter::InitTAO - StartBkFormat Error.");
        Fail(write_error_drive, "Error starting DVD+RW background format.");
        return false;
      }
      Trace("CDVDWriter::InitTAO - StartBkFormat Complete.");
      return true;
    case media_dvd_ram:
      Trace("CDVDWriter::InitTAO - DVD-RAM.");
      address = first ? first->GetImportedVolumeEnd() : 0;
      if (address == 0) was_blank_ = true;
      return true;
    default:
      Trace("CDVDWriter::InitTAO - Invalid Format Error.");
      Fail(write_error_medium, "Invalid Format for this drive.");
      return false;
  }
}

// Writes the first 32 blocks of track 1's head buffer back to address 0. Appending to rewritable
// media puts new data further out, while the volume descriptors are looked for from block 16 of
// the start, so these must be updated to show the new session. A head buffer shorter than 32
// blocks is a failure, and nothing is written from it.
bool CDVDWriter::rewrite_start_area(const char* failure) {
  CTrack* first = tracks_->GetTrack(1);
  byte_buffer& head = first->GetHeadBuffer();
  uint32_t address = 0;
  if (head.size() < size_t(start_area_blocks) * CTrack::data_block_size ||
      !WriteData(head.data(), size_t(start_area_blocks) * CTrack::data_block_size, address,
                 start_area_blocks)) {
    Fail(write_error_multisession, failure);
    return false;
  }
  SyncCache(close_seconds);
  return true;
}

bool CDVDWriter::FinishTAO() {
  const uint8_t media = disc_info_.media;
  if (IsCdMedia()) return CCDWriterMMC::FinishTAO();
  Post(close_disc_ ? notice_closing_disc : notice_closing_session);
  // Data still in the drive's cache has to reach the disc before its track or session is closed.
  SyncCache(close_seconds);
  auto close = [this](uint8_t function, uint32_t number, const char* failure) {
    if (CloseTrackSessionSync(function, uint16_t(number), close_seconds)) return true;
    Fail(write_error_drive, failure);
    return false;
  };
  switch (media) {
    case media_dvd_ram:
      Trace("CDVDWriter::FinishTAO - DVD-RAM.");
      return was_blank_ || rewrite_start_area("Could not update DVD-RW multi-session volume.");
    case media_dvd_r:
      Trace("CDVDWriter::FinishTAO - DVD-R.");
      // Closing runs in order and stops at the first failure. With last_track_ at 3, tracks 4 and
      // 5 are closed, then the session with number 6.
      return close(1, last_track_ + 1, "Error closing DVD-R Track") &&
             close(1, last_track_ + 2, "Error closing DVD-R RZone") &&
             close(2, last_track_ + 3, "Error closing DVD-R Session/Border");
    case media_dvd_rw:
      Trace("CDVDWriter::FinishTAO - DVD-RW.");
      // The start area is rewritten while the session is still open; a failure here leaves it
      // unclosed.
      if (!was_blank_ && !rewrite_start_area("Could not update DVD-RW multi-session volume."))
        return false;
      return close(2, 0, "Error closing DVD-RW Session/Border");
    case media_dvd_plus_r:
      Trace("CDVDWriter::FinishTAO - DVD+R.");
      return close(1, last_track_ + 1, "Error closing DVD+R Track") &&
             close(close_disc_ ? 6 : 2, sessions_ + 1u, "Error closing DVD+R Session/Border");
    case media_dvd_plus_rw:
      Trace("CDVDWriter::FinishTAO - DVD+RW.");
      if (!was_blank_ && !rewrite_start_area("Could not update DVD+RW multi-session volume."))
        return false;
      return close(3, 0, "Error closing DVD+RW Session/Border");
    default:
      Fail(write_error_medium, "Invalid DVD Format for this drive.");
      return false;
  }
}

// Picks the close function by medium. Only DVD+R tells ending the disc (5) from ending the session
// (2); for the others closeDisc has no effect. DVD-RAM has no session to close and ends in the
// error branch.
bool CDVDWriter::CloseSessionSync(bool closeDisc, uint32_t seconds) {
  if (IsCdMedia()) return CCDWriterMMC::CloseSessionSync(closeDisc, seconds);
  uint8_t function = 0;
  switch (disc_info_.media) {
    case media_dvd_plus_r: function = closeDisc ? 5 : 2; break;
    case media_dvd_plus_rw: function = 3; break;
    case media_dvd_r: case media_dvd_rw: function = 2; break;
    default:
      Fail(write_error_medium, "Error closing session. Invalid media type.");
      return false;
  }
  if (close_command(function, 0, seconds, false)) return true;
  Trace("CloseSession Failed.");
  Fail(write_error_drive, "Error occurred closing session.");
  return false;
}

bool CDVDWriter::CloseTrackSync(uint16_t track, uint32_t seconds) {
  if (IsCdMedia()) return CCDWriterMMC::CloseTrackSync(track, seconds);
  uint8_t function = 0;
  switch (disc_info_.media) {
    case media_dvd_plus_r: case media_dvd_r: case media_dvd_rw: function = 1; break;
    case media_dvd_plus_rw: function = 3; break;
    default:
      Fail(write_error_medium, "Error closing track. Invalid media type.");
      return false;
  }
  if (close_command(function, track, seconds, false)) return true;
  Trace("CloseSession Failed.");
  Fail(write_error_drive, "Error occurred closing track.");
  return false;
}

uint32_t CDVDWriter::GetFreeBlocks() {
  if (!ReadDiscInfo()) return 0;
  const uint8_t media = disc_info_.media;
  // These two media are overwritten in place, so the figure is their capacity from the format
  // list, whatever has already been written. Other media report free space through the base class.
  if (media != media_dvd_plus_rw && media != media_dvd_ram) return CCDDrive::GetFreeBlocks();
  uint8_t reply[format_capacities_size] = {};
  if (!ReadFormatCapacities(reply)) return 0;
  if (media == media_dvd_ram) return uint32_t(scsi::get_ube(&reply[4], 4));
  // Byte 3 is the list's length in bytes, at 8 per descriptor: 24 means three, at offsets 4, 12
  // and 20. The cap and the size test below keep the walk inside the reply, and a list without
  // type 0x26 gives 0.
  const size_t count = std::min<size_t>(reply[3] / 8, 8);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* d = &reply[4 + 8 * i];
    if (4 + 8 * i + 8 <= sizeof reply && (d[4] >> 2) == 0x26) return uint32_t(scsi::get_ube(d, 4));
  }
  return 0;
}

bool CDVDWriter::EraseDiscSync(bool quick, uint32_t seconds) {
  SyncCache(close_seconds);
  ReadDiscInfo();
  const uint8_t media = disc_info_.media;
  if (media != media_dvd_plus_rw && media != media_dvd_ram)
    return CCDWriterMMC::EraseDiscSync(quick, seconds);
  // The full erase clears what the disc holds beyond its reserved start area; a disc with
  // less than that used is cleared from 0 to its used end, never past the medium.
  const uint64_t end = uint64_t(ReadCapacity()) + 1;  // READ CAPACITY gives the last block
  disc_info_.media = media;
  uint64_t area = end > erase_reserved_blocks ? end - erase_reserved_blocks : end;
  // Rounded up to 32 blocks: an end of 2295104 leaves 2246104, which becomes 2246112. A quick
  // erase replaces the result with its fixed 640.
  area = (area + 31) / 32 * 32;
  if (quick) area = quick_erase_blocks;
  blocks_per_command_ = dvd_blocks_per_command;
  ResetErrorRecord();
  ReZeroDrive();
  WaitForDriveReady(10);
  ResetWriteParameters();
  SetWriteSpeed(GetCurrentWriteSpeed());
  ResetWriteParameters();
  HoldOpen(true);
  details_.Reset();
  std::vector<uint8_t> zeros(size_t(dvd_blocks_per_command) * CTrack::data_block_size, 0);
  // From here failures are noted in ok instead of returning, so that HoldOpen(false) below is
  // reached on each path.
  bool ok = SetDvdWriteMode();
  if (!ok) Fail(write_error_write_mode, "Error selecting DVD+RW/RAM erase mode.", false);
  if (ok && media == media_dvd_plus_rw && !StartBackgroundFormat(0xFFFFFFFF)) {
    Fail(write_error_drive, "Error starting DVD+RW background format for Erase operation.");
    ok = false;
  }
  // Never past the medium's end, whatever the area came to.
  for (uint32_t address = 0; ok && address <= area && address + dvd_blocks_per_command <= end;) {
    // The loop has no step of its own: it relies on WriteData moving address forward past the
    // blocks written.
    if (!WriteData(zeros.data(), zeros.size(), address, dvd_blocks_per_command)) {
      Fail(write_error_drive, "Error occurred writing data to disc.");
      ok = false;
    }
  }
  if (ok) SyncCache(close_seconds);
  HoldOpen(false);
  WaitForDriveReady(10);
  if (!ok) {
    // Whichever step failed, the details end with this one message for the erase as a whole.
    details_.message = "Error erasing DVD+RW/RAM disc.";
    Trace("EraseDisc DVD+RW/RAM Failed.");
    Post(notice_error);
    return false;
  }
  Post(notice_erase_complete);
  return true;
}

}  // namespace qr::disc

namespace qr::disc {

namespace {
constexpr uint8_t dvd_write_type_dao = 2;
constexpr uint8_t dvd_track_mode = 5;
constexpr uint8_t dvd_block_mode1 = 8;
constexpr uint32_t dao_close_seconds = 1000;
}  // namespace

// Prepares a disc-at-once write. Unlike InitTAO it does not format a DVD-RW or continue an
// imported volume; last_track_ is kept so that FinishDAO can number the track to close.
bool CDVDWriter::InitDAO(uint32_t& address) {
  ReadDiscInfo();
  ReadTableOfContents();
  if (IsCdMedia()) return CCDWriterMMC::InitDAO(address);
  Trace("CDVDWriter::InitDAO - DVD media.");
  last_track_ = toc_.GetLastTrack();
  address = 0;
  const uint8_t media = disc_info_.media;
  if (!SetWriteMode(close_disc_, test_write_, dvd_write_type_dao, dvd_track_mode, dvd_block_mode1,
                    0, 0xFFFF)) {
    Fail(write_error_write_mode, "Error selecting DVD write mode.", false);
    return false;
  }
  address = GetNextWritableAddress();
  disc_info_.media = media;
  if (media == media_dvd_r || media == media_dvd_rw) {
    // The whole size is known beforehand, so exactly that many blocks are reserved, without
    // InitTAO's rounding. DVD+RW needs its background format running instead; DVD+R and DVD-RAM go
    // on with no further step.
    if (!ReserveTrack(tracks_->ComputeTotalSize())) {
      Fail(write_error_drive, "Error reserving DVD blocks.");
      return false;
    }
  } else if (media == media_dvd_plus_rw && !StartBackgroundFormat(0)) {
    Fail(write_error_drive, "Error starting DVD+RW background format.");
    return false;
  }
  return true;
}

bool CDVDWriter::FinishDAO() {
  if (IsCdMedia()) return CCDWriterMMC::FinishDAO();
  Post(close_disc_ ? notice_closing_disc : notice_closing_session);
  Trace("CDVDWriter::FinishDAO - DVD media.");
  SyncCache(close_seconds);
  // DVD-R and DVD-RW end with their reserved track; DVD-RAM has neither tracks nor sessions
  // to close.
  const uint8_t media = disc_info_.media;
  if (media == media_dvd_r || media == media_dvd_rw || media == media_dvd_ram) return true;
  // The track is closed before its session, and the session is left alone if that fails. With
  // last_track_ at 0, track 1 is closed.
  return CloseTrackSync(uint16_t(last_track_ + 1), dao_close_seconds) &&
         CloseSessionSync(close_disc_, dao_close_seconds);
}

// For DVD media no lead-in is sent from here: only the progress notice is posted and address stays
// unchanged.
bool CDVDWriter::WriteLeadIn(uint32_t& address) {
  if (IsCdMedia()) return CCDWriterMMC::WriteLeadIn(address);
  Post(notice_lead_in);
  return true;
}

bool CDVDWriter::WriteLeadOut(uint32_t& address) {
  return IsCdMedia() ? CCDWriterMMC::WriteLeadOut(address) : true;
}

}  // namespace qr::disc
