// Disc-at-once writing: one pass from the lead-in to the lead-out. The CD writer first offers
// the drive a cue sheet (session-at-once); a drive that refuses it gets raw blocks, each with
// the sub-channel data the cue sheet yields for it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "disc/cd_sector.h"
#include "disc/cd_writer.h"
#include "platform/scsi/byte_fields.h"
#include "platform/scsi/mmc_opcodes.h"
#include "platform/scsi/scsi_command.h"

namespace qr::disc {

namespace {
constexpr uint8_t write_type_sao = 2;
constexpr uint8_t write_type_raw = 3;
constexpr uint32_t cue_sheet_seconds = 1000;
// Raw sub-code forms (data block types) in the order they are offered: P-W raw, P-W packed,
// P-Q.
constexpr uint8_t raw_forms[] = {3, 2, 1};
constexpr uint8_t raw_form_pq = 1;
// The lead-in ends where the program area's pause starts: 100:00:00 less those 2 seconds.
constexpr uint32_t lead_in_end_frames = 450000;
constexpr uint32_t lead_in_earliest = 80 * CMsf::frames_per_minute;
constexpr uint32_t lead_in_default_length = 4500;
}  // namespace

bool CCDWriter::WriteDAO() {
  const int count = int(tracks_->TrackCount());
  char line[128];
  std::snprintf(line, sizeof line, "CCDWriter::WriteDAO - Write Start:  %d Tracks", count);
  bool ok = begin_write(line);
  // The cue sheet gives every track's place, so the tracks are laid out before it is built.
  if (ok) {
    place_first_track(0);
    tracks_->Renumber();
  }
  uint32_t address = 0;
  if (ok) ok = InitDAO(address);
  // A DVD's program area starts at the next writable address rather than after a lead-in.
  if (ok && int32_t(address) > 0) place_first_track(address);
  if (ok) ok = start_reading();
  if (ok) ok = WriteLeadIn(address);
  for (int n = 1; ok && n <= count; ++n) ok = WriteTrack(*tracks_->GetTrack(n), address);
  if (ok) ok = WriteLeadOut(address);
  if (ok && !IsCancelled()) {
    Post(notice_closing_disc);
    ok = FinishDAO();
  }
  return end_write(ok, tracks_->GetDeleteImageFile(), "WriteDAO");
}

bool CCDWriterMMC::BuildCueSheet(std::vector<cue_entry>& sheet) {
  return build_cue_sheet(*tracks_, sheet);
}

bool CCDWriterMMC::SendCueSheet(const std::vector<cue_entry>& sheet) {
  std::vector<uint8_t> bytes;
  for (const cue_entry& e : sheet) bytes.insert(bytes.end(), e.begin(), e.end());
  uint8_t cdb[10] = {scsi::mmc_send_cue_sheet};
  scsi::put_be(&cdb[6], 3, int64_t(bytes.size()));
  if (!Send(cdb, 10, bytes.data(), bytes.size(), true, cue_sheet_seconds, nullptr)) {
    Trace("SendCueSheet Failed.", error_.sense, sizeof error_.sense);
    return false;
  }
  WaitForDriveReady(2);
  return true;
}

void CCDWriterMMC::release_dao() {
  raw_ = false;
  cue_.reset();
  text_.reset();
  text_source_.reset();
  raw_buffer_.Free();
  sector_buffer_.Free();
  zero_buffer_.Free();
}

void CCDWriterMMC::ComputeLeadIn() {
  ReadATIPInfo();
  const uint8_t* atip = GetAtipRecord();
  const uint32_t start = CMsf(atip[8], atip[9], atip[10]).Frames();
  lead_in_length_ = start >= lead_in_earliest && start < lead_in_end_frames
                        ? lead_in_end_frames - start
                        : lead_in_default_length;
  // A disc without a usable ATIP time still gets a lead-in that ends where the program area's
  // pause begins.
  lead_in_start_ = lead_in_end_frames - lead_in_length_;
}

bool CCDWriterMMC::InitDAO(uint32_t& address) {
  Trace("CCDWriterMMC::InitDAO - CD/CDRW.");
  release_dao();
  address = 0;
  if (!BuildCueSheet(cue_entries_)) {
    Fail(write_error_write_mode, "Error building cue sheet.", false);
    return false;
  }
  pregap_block_size_ = tracks_->GetTrack(1)->GetBlockSize();
  if (!force_raw_) {
    if (!SetWriteMode(close_disc_, test_write_, write_type_sao, 0, 0, 0, 0xFFFF)) {
      Fail(write_error_write_mode, "Error selecting SAO write mode.", false);
    } else if (!SendCueSheet(cue_entries_)) {
      Fail(write_error_drive, "Error sending cue sheet.");
    } else {
      address = uint32_t(-CMsf::pregap_frames);
      return true;
    }
  }
  return init_raw(address);
}

bool CCDWriterMMC::init_raw(uint32_t& address) {
  text_source_ = std::make_unique<TrackListTextSource>(*tracks_);
  text_ = std::make_unique<CCdTextEncoder>(*text_source_);
  if (!text_->Build()) {
    Fail(write_error_cd_text, "Error encoding CD-TEXT.");
    return false;
  }
  uint8_t form = 0;
  for (uint8_t f : raw_forms) {
    if (SetWriteMode(close_disc_, test_write_, write_type_raw, 0, f, 0, 0xFFFF)) {
      form = f;
      break;
    }
  }
  if (form == 0) {
    Fail(write_error_drive, "Error selecting DAO writing mode.", false);
    return false;
  }
  const CSubChannelPQ pq;
  const CSubChannelPW pw;
  const CSubChannel& prototype = form == raw_form_pq ? static_cast<const CSubChannel&>(pq) : pw;
  raw_size_ = uint32_t(raw_block_size + prototype.GetSize());
  ComputeLeadIn();
  cue_ = std::make_unique<CCueSheet>();
  cue_->SetTrace([this](const std::string& text) { Trace(text.c_str()); });
  if (!cue_->InitDAO(prototype, 0, cue_entries_.data(), cue_entries_.size(),
                     CMsf(lead_in_start_))) {
    Fail(write_error_sub_channels, "Error initializing sub channels.");
    return false;
  }
  cue_->SetLeadInText(&text_->GetEntries());
  if (!raw_buffer_.Allocate(size_t(raw_size_) * blocks_per_command_) ||
      !sector_buffer_.Allocate(size_t(raw_block_size) * blocks_per_command_)) {
    Fail(write_error_write_buffer_init, "Error occurred initializing write buffer.");
    return false;
  }
  raw_ = true;
  address = uint32_t(int32_t(lead_in_start_) - lead_in_frame_offset);
  return true;
}

bool CCDWriterMMC::FinishDAO() {
  Trace("CCDWriterMMC::FinishDAO - CD/CDRW.");
  return true;
}

bool CCDWriterMMC::WritePreGap(uint32_t blocks, uint32_t& address) {
  const uint32_t block_size = raw_ ? raw_block_size : pregap_block_size_;
  if (!zero_buffer_.Allocate(size_t(raw_block_size) * blocks_per_command_)) return false;
  zero_buffer_.Clear();
  for (uint32_t done = 0; done < blocks;) {
    const uint32_t n = std::min(blocks - done, blocks_per_command_);
    if (!WriteBlocks(zero_buffer_.data(), size_t(n) * block_size, address, n)) return false;
    done += n;
    Post(notice_progress, done, blocks);
    if (IsCancelled()) return false;
  }
  return true;
}

bool CCDWriterMMC::WriteLeadIn(uint32_t& address) {
  Post(notice_lead_in);
  bool ok;
  if (raw_) {
    address = uint32_t(int32_t(lead_in_start_) - lead_in_frame_offset);
    ok = WritePreGap(lead_in_length_ + CMsf::pregap_frames, address);
  } else {
    ok = WritePreGap(CMsf::pregap_frames, address);
  }
  // A cancel ends the write without an error of its own.
  if (!ok && !IsCancelled()) Fail(write_error_drive, "Error writing lead-in.");
  return ok;
}

bool CCDWriterMMC::WriteLeadOut(uint32_t& address) {
  if (!raw_) return true;
  Post(notice_lead_out);
  if (WritePreGap(lead_in_length_, address)) return true;
  if (!IsCancelled()) Fail(write_error_drive, "Error writing lead-out.");
  return false;
}

bool CCDWriterMMC::WriteRawBlocks(const uint8_t* buffer, uint32_t& address, uint32_t count) {
  // A raw block with its sub-channel is larger than 2352 bytes, so fewer of them fit in one
  // transfer than the blocks per command.
  const uint32_t per_write =
      std::min<uint32_t>(blocks_per_command_, uint32_t(scsi::max_transfer / raw_size_));
  while (count > 0) {
    const uint32_t n = std::min(count, per_write);
    int32_t at = int32_t(address);
    cue_->BuildRawBlocks(at, buffer, n, raw_buffer_.data());
    if (!WriteData(raw_buffer_.data(), size_t(n) * raw_size_, address, n)) return false;
    buffer += size_t(n) * raw_block_size;
    count -= n;
  }
  return true;
}

bool CCDWriterMMC::WriteBlocks(const uint8_t* buffer, size_t bytes, uint32_t& address,
                               uint32_t count) {
  if (!raw_) return WriteData(buffer, bytes, address, count);
  if (count == 0) return true;
  if (bytes == size_t(count) * CTrack::data_block_size) {
    if (count > blocks_per_command_) return false;  // more than the sector buffer holds
    // Data blocks go out as whole mode 1 sectors, framed for the address each lands on.
    for (uint32_t b = 0; b < count; ++b)
      frame_mode1_sector(int32_t(address + b), buffer + size_t(b) * CTrack::data_block_size,
                         sector_buffer_.data() + size_t(b) * raw_block_size);
    buffer = sector_buffer_.data();
  } else if (bytes != size_t(count) * raw_block_size) {
    return false;  // only whole 2352-byte blocks go out raw as they are
  }
  return WriteRawBlocks(buffer, address, count);
}

}  // namespace qr::disc
