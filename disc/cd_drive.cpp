#include "disc/cd_drive.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "disc/disc_log_file.h"
#include "platform/scsi/byte_fields.h"
#include "platform/scsi/mmc_opcodes.h"

namespace qr::disc {
namespace {

using scsi::put_be;
constexpr uint32_t T = 30;  // the time-out of every short command, seconds

bool becoming_ready(const DriveErrorRecord& e) { return e.key == 0x2 && e.asc == 0x04; }

}  // namespace

CCDDrive::CCDDrive() { error_.Reset(); }

void CCDDrive::Trace(const char* message, const uint8_t* sense, size_t senseLength) {
  if (!logging_ || !log_) return;
  char line[512];
  std::snprintf(line, sizeof line, "%s  - %c: %s %s", message, address_.letter, vendor_.c_str(),
                product_.c_str());
  log_->WriteLine(line);
  log_->WriteUnsigned("Thread #: ", uint32_t(::gettid()));
  if (sense) log_->WriteHex("Sense Data: ", sense, senseLength);
  log_->WriteLine(kDashLine);
}

bool CCDDrive::Send(const uint8_t* cdb, uint8_t cdbLength, uint8_t* buffer, size_t length,
                    bool dataOut, uint32_t seconds, const char* name, size_t* transferred) {
  uint8_t sense[transport_sense_size] = {};
  const bool ok = transport_ && transport_->Execute(cdb, address_, cdbLength, buffer, length,
                                                    dataOut, sense, seconds, transferred);
  char message[160];
  if (!ok) {
    if (!transport_) sense[2] = sense_key_system;
    if (sense[2] == sense_key_system)
      error_.Set(sense_key_system, sense[12], sense[13]);
    else
      error_.Decode(sense);
    if (name) {
      std::snprintf(message, sizeof message, "%s - Failed.", name);
      Trace(message, sense, sizeof sense);
    }
    return false;
  }
  if (name) {
    std::snprintf(message, sizeof message, "%s - Success.", name);
    Trace(message);
  }
  return true;
}

bool CCDDrive::Reinitialize(const CCDDrive& other) {
  transport_ = other.transport_;
  log_ = other.log_;
  address_ = other.address_;
  if (!GetInquiryData()) return false;
  GetDriveCapabilitiesPage();
  return true;
}

bool CCDDrive::Initialize(DiscTransport* transport, char letter, DiscLogFile* log) {
  transport_ = transport;
  log_ = log;
  if (!transport_ || !transport_->SetDriveParameters(letter, address_)) {
    Trace("CCDDrive::Initialize (1) - SetDriveParameters Failed.");
    return false;
  }
  HoldOpen(true);
  const bool inquired = GetInquiryData();
  if (inquired) GetDriveCapabilitiesPage();
  HoldOpen(false);
  return inquired;
}

bool CCDDrive::HoldOpen(bool on) {
  if (!transport_) return false;
  if (on) {
    address_.held_open = true;
    if (address_.port) return true;
    return transport_->OpenDevice(address_);
  }
  address_.held_open = false;
  transport_->CloseDevice(address_);
  return true;
}

bool CCDDrive::SetReadSpeed(uint16_t speed) {
  uint8_t cdb[12] = {scsi::mmc_set_cd_speed};
  const uint16_t value = speed ? speed : 0xFFFF;
  put_be(&cdb[2], 2, value);
  put_be(&cdb[4], 2, value);
  if (!Send(cdb, 12, nullptr, 0, false, T, "CCDDrive::SetReadSpeed")) return false;
  GetDriveCapabilitiesPage();
  return true;
}

uint16_t CCDDrive::QueryMaxWriteSpeed() {
  SyncCache(1800);
  ReadDiscInfo();
  GetDriveCapabilitiesPage();
  return max_write_speed_;
}

int CCDDrive::GetLoadingMechanism() {
  GetDriveCapabilitiesPage();
  if (!capabilities_read_) return loading_unknown;
  const int kind = capabilities_[6] >> 5;
  switch (kind) {
    case loading_caddy:
    case loading_tray:
    case loading_popup:
    case loading_changer_discs:
    case loading_changer_magazine:
      return kind;
    default:
      return loading_unknown;
  }
}

bool CCDDrive::TestUnitReady(uint8_t* sense, size_t length) {
  const uint8_t cdb[6] = {scsi::mmc_test_unit_ready};
  uint8_t own[transport_sense_size] = {};
  const bool ok = transport_ && transport_->Execute(cdb, address_, 6, nullptr, 0, false, own, T);
  if (sense) std::memcpy(sense, own, std::min(length, sizeof own));
  if (ok) Trace("CCDDrive::IsReady - Success.");
  return ok;
}

bool CCDDrive::IsReady() {
  const uint8_t cdb[6] = {scsi::mmc_test_unit_ready};
  if (!Send(cdb, 6, nullptr, 0, false, T, nullptr)) return false;
  Trace("CCDDrive::IsReady - Success.");
  return true;
}

bool CCDDrive::WaitUntilReady(uint32_t seconds) {
  // Bounded by the time the operation may take, so a drive that stays busy for ever ends
  // the wait with its last answer instead of hanging the worker.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (IsReady()) return true;
    if (!becoming_ready(error_) || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

bool CCDDrive::WaitForDriveReady(int polls) {
  for (int i = 0; i <= polls; ++i) {
    if (IsReady()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool CCDDrive::Pause() {
  const uint8_t cdb[10] = {scsi::mmc_pause_resume};
  return Send(cdb, 10, nullptr, 0, false, T, "CCDDrive::Pause");
}

bool CCDDrive::Resume() {
  const uint8_t cdb[10] = {scsi::mmc_pause_resume, 0, 0, 0, 0, 0, 0, 0, 1};
  return Send(cdb, 10, nullptr, 0, false, T, "CCDDrive::Resume");
}

bool CCDDrive::Stop() {
  const uint8_t cdb[6] = {scsi::mmc_start_stop, 1, 0, 0, 0};
  return Send(cdb, 6, nullptr, 0, false, T, "CCDDrive::Stop");
}

bool CCDDrive::PlayRange(uint32_t start, uint32_t end) {
  uint8_t cdb[12] = {scsi::mmc_play_audio12};
  put_be(&cdb[2], 4, start);
  put_be(&cdb[6], 4, end - start);
  return Send(cdb, 12, nullptr, 0, false, T, "CCDDrive::PlayRange");
}

bool CCDDrive::PlayTrack(int n) {
  if (n < 1 || n > toc_.GetLastTrack() || !toc_.IsAudioTrack(n)) return false;
  return PlayRange(toc_.GetTrackStart(n), toc_.GetTrackStart(n) + toc_.GetTrackLength(n));
}

bool CCDDrive::Eject(bool immediate) {
  const uint8_t cdb[6] = {scsi::mmc_start_stop, uint8_t(immediate ? 1 : 0), 0, 0, 2};
  return Send(cdb, 6, nullptr, 0, false, T, "CCDDrive::Eject");
}

bool CCDDrive::Load(bool immediate) {
  const uint8_t cdb[6] = {scsi::mmc_start_stop, uint8_t(immediate ? 1 : 0), 0, 0, 3};
  return Send(cdb, 6, nullptr, 0, false, T, "CCDDrive::Load");
}

bool CCDDrive::LoadStart() {
  const uint8_t cdb[6] = {scsi::mmc_start_stop, 1, 0, 0, 1};
  return Send(cdb, 6, nullptr, 0, false, T, "CCDDrive::LoadStart");
}

bool CCDDrive::Lock() {
  const uint8_t cdb[6] = {scsi::mmc_prevent_allow, 0, 0, 0, 1};
  return Send(cdb, 6, nullptr, 0, false, T, "CCDDrive::Lock");
}

bool CCDDrive::Unlock() {
  const uint8_t cdb[6] = {scsi::mmc_prevent_allow, 0, 0, 0, 0};
  return Send(cdb, 6, nullptr, 0, false, T, "CCDDrive::Unlock");
}

bool CCDDrive::GetPlayStatus(int& track, uint32_t& position, int& state) {
  uint8_t cdb[10] = {scsi::mmc_read_sub_channel, 0, 0x40, 1};
  uint8_t reply[16] = {};
  put_be(&cdb[7], 2, sizeof reply);
  track = 0;
  position = 0;
  if (!Send(cdb, 10, reply, sizeof reply, false, T, nullptr)) {
    Trace("CCDDrive::GetPlayStatus - Failed.");
    state = play_failed;
    return false;
  }
  track = reply[6];
  const int32_t absolute = int32_t(scsi::get_ube(&reply[8], 4));
  const uint32_t where = absolute < 0 ? 0 : uint32_t(absolute);
  switch (reply[1]) {
    case 0x11:
      state = play_playing;
      position = where;
      position_latched_ = false;
      break;
    case 0x12:
      state = play_paused;
      if (!position_latched_) latched_position_ = where;
      position_latched_ = true;
      position = latched_position_;
      break;
    default:
      state = play_other;
      break;
  }
  return true;
}

const TocRecord& CCDDrive::GetTocRecord() {
  ReadTableOfContents();
  return toc_;
}

const uint8_t* CCDDrive::GetAtipRecord() {
  ReadATIPInfo();
  return atip_;
}

const DiscInfoRecord& CCDDrive::GetDiscInfoRecord() {
  ReadDiscInfo();
  return disc_info_;
}

bool CCDDrive::ReadTableOfContents() {
  uint8_t cdb[10] = {scsi::mmc_read_toc, 0, scsi::toc_format_tracks};
  put_be(&cdb[7], 2, toc_size);
  toc_ = TocRecord{};
  return Send(cdb, 10, toc_.bytes, toc_size, false, T, "CCDDrive::ReadTableOfContents",
              &toc_.received);
}

bool CCDDrive::ReadATIPInfo() {
  uint8_t cdb[10] = {scsi::mmc_read_toc, 2, scsi::toc_format_atip};
  put_be(&cdb[7], 2, atip_size);
  std::memset(atip_, 0, sizeof atip_);
  return Send(cdb, 10, atip_, atip_size, false, T, "CCDDrive::ReadATIPInfo");
}

bool CCDDrive::ReadTrackInfo(TrackInfoRecord& record, int kind, uint32_t number) {
  uint8_t cdb[10] = {scsi::mmc_read_track_information, uint8_t(kind == 1 ? 1 : 2)};
  put_be(&cdb[2], 4, number);
  put_be(&cdb[7], 2, track_info_size);
  record = TrackInfoRecord{};
  record.valid = Send(cdb, 10, record.bytes, track_info_size, false, T, "CCDDrive::ReadTrackInfo");
  return record.valid;
}

bool CCDDrive::ReadDiscInfo() {
  WaitForDriveReady(2);
  disc_info_ = DiscInfoRecord{};
  uint8_t cdb[10] = {scsi::mmc_read_disc_information};
  put_be(&cdb[7], 2, disc_info_size);
  if (!Send(cdb, 10, disc_info_.bytes, disc_info_size, false, T, "CCDDrive::ReadDiscInfo"))
    return false;
  disc_info_.valid = true;
  disc_info_.media = disc_info_.IsErasable() ? media_cd_rw : media_cd_r;
  return true;
}

bool CCDDrive::ReZeroDrive() {
  const uint8_t cdb[6] = {scsi::mmc_rezero_unit};
  return Send(cdb, 6, nullptr, 0, false, T, "CCDDrive::ReZeroDrive");
}

bool CCDDrive::RequestSense(uint8_t* buffer, size_t length) {
  const uint8_t cdb[6] = {scsi::mmc_request_sense, 0, 0, 0, uint8_t(std::min<size_t>(length, 255))};
  if (Send(cdb, 6, buffer, std::min<size_t>(length, 255), false, T, nullptr)) return true;
  Trace("CCDDrive::RequestSense - Failed.");
  return false;
}

bool CCDDrive::SyncCache(uint32_t seconds) {
  Trace("CCDDrive::SyncCache - Start.");
  const uint8_t cdb[10] = {scsi::mmc_synchronize_cache};
  if (!Send(cdb, 10, nullptr, 0, false, seconds, nullptr)) {
    Trace("CCDDrive::SyncCache - Failed.", error_.sense, sizeof error_.sense);
    return false;
  }
  if (!WaitUntilReady(seconds)) {
    Trace("CCDDrive::SyncCache - Completion Failed", error_.sense, sizeof error_.sense);
    return false;
  }
  Trace("CCDDrive::SyncCache - Success.");
  return true;
}

bool CCDDrive::PrepareAudioRead() {
  if (!HasCapability(cap_cd_da_commands)) SetReadSectorSize(2352);
  return true;
}

bool CCDDrive::PrepareDataRead() {
  SetReadSectorSize(2048);
  return true;
}

int32_t CCDDrive::ReadCD(uint32_t address, uint32_t count, uint8_t* buffer, size_t length) {
  uint8_t cdb[12] = {scsi::mmc_read_cd};
  put_be(&cdb[2], 4, address);
  put_be(&cdb[7], 2, count);
  cdb[9] = 0x10;
  if (Send(cdb, 12, buffer, length, false, T, nullptr)) return drive_read_cd_success;
  return error_.code;
}

bool CCDDrive::ReadData(uint32_t address, uint32_t count, uint8_t* buffer, size_t length) {
  uint8_t cdb[10] = {scsi::mmc_read10};
  put_be(&cdb[2], 4, address);
  put_be(&cdb[7], 2, count);
  size_t got = 0;
  if (!Send(cdb, 10, buffer, length, false, T, "CCDDrive::ReadData", &got)) return false;
  return got >= std::min<size_t>(length, size_t(count) * 2048);
}

bool CCDDrive::SetReadSectorSize(uint32_t size) {
  uint8_t descriptor[8] = {};
  put_be(&descriptor[6], 2, size);
  uint8_t sense[transport_sense_size] = {};
  for (const char* failure : {"CCDDrive::SetReadSectorSize - Standard Failed.",
                              "CCDDrive::SetReadSectorSize - Alternate Failed."}) {
    if (transport_ && transport_->ModeSelect(address_, ten_byte_mode_, false, descriptor,
                                             sizeof descriptor, sense))
      return true;
    error_.Decode(sense);
    Trace(failure, sense, sizeof sense);
  }
  return false;
}

uint32_t CCDDrive::GetFreeBlocks() {
  if (!ReadDiscInfo() || disc_info_.GetDiscStatus() == disc_complete) return 0;
  TrackInfoRecord track;
  if (!ReadTrackInfo(track, 1, disc_info_.GetLastTrackInLastSession())) return 0;
  return track.GetFreeBlocks();
}

uint32_t CCDDrive::ReadCapacity() {
  const uint8_t cdb[10] = {scsi::mmc_read_capacity};
  uint8_t reply[8] = {};
  if (!Send(cdb, 10, reply, sizeof reply, false, T, nullptr)) {
    Trace("ReadCapacity Failed.", error_.sense, sizeof error_.sense);
    return 0;
  }
  return uint32_t(scsi::get_ube(reply, 4));
}

uint32_t CCDDrive::GetNextWritableAddress() {
  if (!ReadDiscInfo() || disc_info_.GetDiscStatus() == disc_complete) return 0;
  TrackInfoRecord track;
  if (!ReadTrackInfo(track, 1, disc_info_.GetLastTrackInLastSession())) return 0;
  return track.GetNextWritableAddress();
}

}  // namespace qr::disc
