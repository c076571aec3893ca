// What a drive is and can do: INQUIRY, the capabilities page, the features of GET
// CONFIGURATION and the vendor's buffer-underrun page, and the mode pages behind them.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "disc/cd_drive.h"
#include "disc/disc_log_file.h"
#include "platform/scsi/byte_fields.h"
#include "platform/scsi/mmc_opcodes.h"

namespace qr::disc {
namespace {

using scsi::get_ube;
using scsi::put_be;
constexpr uint32_t T = 30;
constexpr int page_attempts = 10;
constexpr size_t inquiry_size = 36;

std::string trimmed(const uint8_t* bytes, size_t n) {
  std::string text(reinterpret_cast<const char*>(bytes), n);
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Byte and bit of capabilities 0 to 35 in the page.
bool page_bit(const uint8_t* page, int number) {
  static constexpr struct { int first, byte, bit0; } ranges[] = {
      {0, 2, 0}, {6, 3, 0}, {9, 3, 4}, {11, 4, 0}, {18, 5, 0}, {26, 6, 0}, {30, 7, 0}};
  static constexpr int ends[] = {6, 9, 11, 18, 26, 30, 36};
  for (size_t i = 0; i < std::size(ranges); ++i) {
    if (number >= ranges[i].first && number < ends[i])
      return (page[ranges[i].byte] >> (ranges[i].bit0 + number - ranges[i].first)) & 1;
  }
  return false;
}

}  // namespace

bool CCDDrive::HasCapability(int number) const {
  if (number >= 0 && number <= 35) return page_bit(capabilities_, number);
  switch (number) {
    case cap_underrun_protection: return vendor_switch_ || buf_flag_;
    case cap_dvd_rw_write: return feature_minus_r_ & 0x02;
    case cap_dvd_plus_r_write: return feature_plus_r_ & 0x01;
    case cap_dvd_plus_rw_write: return feature_plus_rw_ & 0x01;
    case cap_raw_writing: return feature_mastering_ & 0x09;
    case cap_session_at_once: return feature_mastering_ & 0x20;
    case cap_always: return true;
    case cap_rw_subcode: return feature_mastering_ & 0x01;
    default: return false;
  }
}

bool CCDDrive::GetInquiryData() {
  uint8_t cdb[6] = {scsi::mmc_inquiry, 0, 0, 0, inquiry_size};
  uint8_t reply[inquiry_size] = {};
  if (!Send(cdb, 6, reply, sizeof reply, false, T, "CCDDrive::GetInquiryData")) return false;
  vendor_ = trimmed(reply + 8, 8);
  product_ = trimmed(reply + 16, 16);
  return true;
}

bool CCDDrive::RetryModeCommand(const std::function<bool(uint8_t* sense)>& send,
                                const char* name, size_t traced) {
  uint8_t sense[transport_sense_size] = {};
  char message[128];
  for (int attempt = 0; transport_ && attempt < page_attempts; ++attempt) {
    // Pause between tries so a drive still settling has time to do it.
    if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (send(sense)) {
      std::snprintf(message, sizeof message, "%s - Success.", name);
      Trace(message);
      return true;
    }
    error_.Decode(sense);
    // A refused request is answered the same way every time: no use asking again.
    if (error_.key == 0x5 || error_.key == sense_key_system) break;
  }
  std::snprintf(message, sizeof message, "%s - Failed.", name);
  Trace(message, sense, traced);
  return false;
}

bool CCDDrive::SensePage(uint8_t page, uint8_t* buffer, size_t room, size_t& length,
                         uint8_t control, const char* name) {
  length = 0;
  return RetryModeCommand(
      [&](uint8_t* sense) {
        return transport_->ModeSense(address_, ten_byte_mode_, page, buffer, room, length, sense,
                                     control);
      },
      name, 14);
}

bool CCDDrive::SelectPage(const uint8_t* buffer, size_t length, const char* name) {
  return RetryModeCommand(
      [&](uint8_t* sense) {
        return transport_->ModeSelect(address_, ten_byte_mode_, true, buffer, length, sense);
      },
      name, transport_sense_size);
}

bool CCDDrive::GetWriteModePage(uint8_t* buffer, size_t& length, uint8_t pageControl) {
  return SensePage(scsi::page_write_parameters, buffer, write_page_buffer, length, pageControl,
                   "CCDDrive::GetWriteModePage");
}

bool CCDDrive::SetWriteModePage(const uint8_t* buffer, size_t length) {
  return SelectPage(buffer, std::min(length, write_page_buffer), "CCDDrive::SetWriteModePage");
}

bool CCDDrive::GetBufferUnderrunModePage(uint8_t* buffer, size_t& length, uint8_t pageControl) {
  return SensePage(scsi::page_buffer_underrun, buffer, underrun_page_buffer, length, pageControl,
                   "CCDDrive::GetBufferUnderrunModePage");
}

bool CCDDrive::SetBufferUnderrunModePage(const uint8_t* buffer, size_t length) {
  return SelectPage(buffer, std::min(length, underrun_page_buffer),
                    "CCDDrive::SetBufferUnderrunModePage");
}

bool CCDDrive::ResetWriteParameters() {
  uint8_t page[write_page_buffer] = {};
  size_t length = 0;
  if (!GetWriteModePage(page, length, 2)) return false;
  return SetWriteModePage(page, length);
}

bool CCDDrive::GetConfiguration(uint16_t feature, uint8_t* buffer, size_t& length) {
  const size_t room = length;
  length = 0;
  uint8_t cdb[10] = {scsi::mmc_get_configuration, 2};
  put_be(&cdb[2], 2, feature);
  uint8_t header[8] = {};
  put_be(&cdb[7], 2, sizeof header);
  if (!Send(cdb, 10, header, sizeof header, false, T, nullptr)) {
    Trace("CCDDrive::GetConfiguration - Get Length Failed");
    return false;
  }
  const size_t data_length = size_t(get_ube(header, 4));
  if (data_length <= 7 || !buffer || room == 0) return false;
  // The whole answer is the data length plus its own 4 bytes; the descriptor part asked for
  // never exceeds the caller's room.
  const size_t wanted = std::min(data_length + 4, 8 + room);
  std::vector<uint8_t> reply(wanted, 0);
  put_be(&cdb[7], 2, int64_t(wanted));
  size_t got = 0;
  if (!Send(cdb, 10, reply.data(), reply.size(), false, T, nullptr, &got)) {
    Trace("CCDDrive::GetConfiguration - Get Feature Failed");
    return false;
  }
  const size_t n = got > 8 ? std::min(got - 8, room) : 0;
  std::memcpy(buffer, reply.data() + 8, n);
  length = n;
  return n > 0;
}

bool CCDDrive::GetDriveCapabilitiesPage() {
  std::memset(capabilities_, 0, sizeof capabilities_);
  buffer_size_ = current_read_speed_ = max_read_speed_ = max_write_speed_ =
      current_write_speed_ = 0;
  capabilities_read_ = false;
  ten_byte_mode_ = true;
  uint8_t sense[transport_sense_size] = {};
  size_t length = 0;
  if (!transport_ || !transport_->ModeSense(address_, true, scsi::page_capabilities,
                                            capabilities_, sizeof capabilities_, length, sense,
                                            0)) {
    Trace("CCDDrive::GetDriveCapabilitiesPage - 10 Failed.", sense, 14);
    ten_byte_mode_ = false;
    if (!transport_ || !transport_->ModeSense(address_, false, scsi::page_capabilities,
                                              capabilities_, sizeof capabilities_, length,
                                              sense, 0)) {
      error_.Decode(sense);
      Trace("CCDDrive::GetDriveCapabilitiesPage - 6 Failed.", sense, 14);
      return true;
    }
  }
  max_read_speed_ = uint16_t(get_ube(&capabilities_[8], 2));
  buffer_size_ = uint16_t(get_ube(&capabilities_[12], 2));
  current_read_speed_ = uint16_t(get_ube(&capabilities_[14], 2));
  max_write_speed_ = uint16_t(get_ube(&capabilities_[18], 2));
  current_write_speed_ = uint16_t(get_ube(&capabilities_[20], 2));
  capabilities_read_ = true;

  ResetWriteParameters();
  const auto feature_byte = [&](uint16_t code) {
    uint8_t descriptor[16] = {};
    size_t n = sizeof descriptor;
    return GetConfiguration(code, descriptor, n) && n > 4 ? descriptor[4] : uint8_t(0);
  };
  feature_mastering_ = HasCapability(cap_cd_r_write) ? feature_byte(scsi::feature_cd_mastering) : 0;
  feature_plus_rw_ = feature_byte(scsi::feature_dvd_plus_rw);
  feature_plus_r_ = feature_byte(scsi::feature_dvd_plus_r);
  feature_minus_r_ = feature_byte(scsi::feature_dvd_minus_r_write);
  buf_flag_ = capabilities_[4] & 0x80;
  vendor_switch_ = false;
  uint8_t vendor[underrun_page_buffer] = {};
  size_t vendor_length = 0;
  if (GetBufferUnderrunModePage(vendor, vendor_length, 0) && vendor_length > 2 &&
      (vendor[2] & 1)) {
    uint8_t changeable[underrun_page_buffer] = {};
    size_t changeable_length = 0;
    if (GetBufferUnderrunModePage(changeable, changeable_length, 1) && changeable_length > 3 &&
        (changeable[3] & 1))
      vendor_switch_ = true;
    else
      buf_flag_ = true;
  }
  if (logging_ && log_) {
    char line[160];
    std::snprintf(line, sizeof line, "Drive Capabilities %c: %s %s", address_.letter,
                  vendor_.c_str(), product_.c_str());
    log_->WriteHex(line, capabilities_, sizeof capabilities_);
    log_->WriteLine(kDashLine);
  }
  return true;
}

}  // namespace qr::disc
