#pragma once
// CCDDrive: one CD or DVD drive as the disc library sees it: where it is, what it is, what it
// can do, and the raw answers of its last disc queries. Each operation sends one MMC command
// through the transport, decodes a failure's sense into the error record and, while logging
// is on, writes a trace block ("CCDDrive::Eject - Success.").
//
// A drive object is used by the caller's thread and by its writer's worker thread; it takes no
// lock itself (the transport serialises the commands).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "disc/disc_records.h"
#include "disc/disc_transport.h"
#include "disc/drive_errors.h"
#include "disc/import_drive.h"

namespace qr::disc {

class DiscLogFile;

// Capability numbers: 0 to 35 are bits of the capabilities page, 36 to 43 derived.
enum Capability : int {
  cap_cd_r_read = 0,
  cap_cd_rw_read = 1,
  cap_dvd_rom_read = 3,
  cap_cd_r_write = 6,
  cap_cd_rw_write = 7,
  cap_test_write = 8,
  cap_dvd_r_write = 9,
  cap_dvd_ram_write = 10,
  cap_multi_session = 17,
  cap_cd_da_commands = 18,
  cap_lock = 26,
  cap_eject = 29,
  cap_underrun_protection = 36,
  cap_dvd_rw_write = 37,
  cap_dvd_plus_r_write = 38,
  cap_dvd_plus_rw_write = 39,
  cap_raw_writing = 40,
  cap_session_at_once = 41,
  cap_always = 42,
  cap_rw_subcode = 43,
};

// Loading mechanisms (capabilities page byte 6 bits 7-5); 3 also for an unreadable page.
enum LoadingMechanism : int { loading_caddy = 0, loading_tray = 1, loading_popup = 2,
                              loading_unknown = 3, loading_changer_discs = 4,
                              loading_changer_magazine = 5 };

// GetPlayStatus states.
enum PlayState : int { play_playing = 0, play_paused = 1, play_failed = 2, play_other = 4 };

inline constexpr size_t write_page_buffer = 56;
inline constexpr size_t underrun_page_buffer = 16;
inline constexpr size_t capabilities_copy = 26;

class CCDDrive : public ImportDrive {
 public:
  CCDDrive();
  ~CCDDrive() override = default;

  // Copies transport, log, address and letter of `other`, then INQUIRY and capabilities.
  virtual bool Reinitialize(const CCDDrive& other);
  // Takes the drive letter's device, then with the device held open INQUIRY and the
  // capabilities; false when the letter has no device or INQUIRY fails.
  virtual bool Initialize(DiscTransport* transport, char letter, DiscLogFile* log);
  virtual void SetLogging(bool on) { logging_ = on; }
  virtual char GetLetter() const { return address_.letter; }
  virtual const std::string& GetProduct() const { return product_; }
  virtual const std::string& GetVendor() const { return vendor_; }
  virtual const DriveErrorRecord& GetErrorRecord() const { return error_; }
  virtual bool HasCapability(int number) const;
  virtual bool CapabilitiesRead() const { return capabilities_read_; }
  virtual uint16_t GetBufferSize() const { return buffer_size_; }
  virtual uint16_t GetCurrentReadSpeed() const { return current_read_speed_; }
  virtual bool SetReadSpeed(uint16_t speed);
  virtual uint16_t GetMaxReadSpeed() const { return max_read_speed_; }
  virtual uint16_t QueryMaxWriteSpeed();
  virtual int GetLoadingMechanism();
  virtual bool ResetWriteParameters();
  virtual bool GetWriteModePage(uint8_t* buffer, size_t& length, uint8_t pageControl);
  virtual bool SetWriteModePage(const uint8_t* buffer, size_t length);
  virtual bool GetBufferUnderrunModePage(uint8_t* buffer, size_t& length, uint8_t pageControl);
  virtual bool SetBufferUnderrunModePage(const uint8_t* buffer, size_t length);
  virtual bool TestUnitReady(uint8_t* sense, size_t length);
  virtual bool IsReady();
  // Polls while the drive reports "becoming ready" or "operation in progress" (sense 2/04/xx),
  // every 250 ms, for at most `seconds`.
  virtual bool WaitUntilReady(uint32_t seconds = default_wait_seconds);
  virtual bool Pause();
  virtual bool Resume();
  virtual bool Stop();
  virtual bool PlayRange(uint32_t start, uint32_t end);
  virtual bool PlayTrack(int n);
  virtual bool Eject(bool immediate);
  virtual bool Load(bool immediate);
  virtual bool LoadStart();
  virtual bool Lock();
  virtual bool Unlock();
  virtual bool GetPlayStatus(int& track, uint32_t& position, int& state);
  virtual const TocRecord& GetTocRecord();
  virtual const uint8_t* GetAtipRecord();
  virtual const DiscInfoRecord& GetDiscInfoRecord();
  virtual bool ReadTableOfContents();
  virtual bool ReadATIPInfo();
  // kind 1: `number` is a track, otherwise a session.
  virtual bool ReadTrackInfo(TrackInfoRecord& record, int kind, uint32_t number);
  bool ReadDiscInfo() override;
  bool WaitForDriveReady(int polls) override;
  virtual bool ReZeroDrive();
  virtual bool RequestSense(uint8_t* buffer, size_t length);
  virtual bool SyncCache(uint32_t seconds);
  virtual bool PrepareAudioRead();
  virtual bool PrepareDataRead();
  // drive_read_cd_success, or the drive error code.
  virtual int32_t ReadCD(uint32_t address, uint32_t count, uint8_t* buffer, size_t length);
  bool ReadData(uint32_t address, uint32_t count, uint8_t* buffer, size_t length) override;
  virtual bool SetReadSectorSize(uint32_t size);
  // The free-space queries the writers answer and the front rests on.
  virtual uint32_t GetFreeBlocks();
  virtual uint32_t ReadCapacity();
  virtual uint32_t GetNextWritableAddress();

  bool GetInquiryData();
  bool GetDriveCapabilitiesPage();
  // Copies the feature's descriptor (from its code on) into `buffer`; `length` in: room,
  // out: bytes copied (0 on failure or when the drive lacks the feature).
  bool GetConfiguration(uint16_t feature, uint8_t* buffer, size_t& length);
  bool HoldOpen(bool on);
  void ResetErrorRecord() { error_.Reset(); }

  bool UsesTenByteModeCommands() const { return ten_byte_mode_; }
  const uint8_t* GetCapabilitiesPage() const { return capabilities_; }
  const DriveAddress& Address() const { return address_; }
  bool HasSwitchableProtection() const { return vendor_switch_; }
  bool HasBufFlag() const { return buf_flag_; }
  uint16_t GetMaxWriteSpeedValue() const { return max_write_speed_; }
  uint16_t GetCurrentWriteSpeedValue() const { return current_write_speed_; }

  static constexpr uint32_t default_wait_seconds = 1800;

 protected:
  CCDDrive(const CCDDrive&) = default;
  CCDDrive& operator=(const CCDDrive&) = default;

  // Sends one command; a failure decodes its sense. `name` (may be null) is traced with
  // " - Success." or " - Failed.".
  bool Send(const uint8_t* cdb, uint8_t cdbLength, uint8_t* buffer, size_t length, bool dataOut,
            uint32_t seconds, const char* name, size_t* transferred = nullptr);
  // One trace block of the drive (only while logging is on).
  void Trace(const char* message, const uint8_t* sense = nullptr, size_t senseLength = 0);
  // Runs a mode command up to 10 times while it fails for a reason that may pass; traced.
  bool RetryModeCommand(const std::function<bool(uint8_t* sense)>& send, const char* name,
                        size_t traced);
  // A mode page with retries of transient failures.
  bool SensePage(uint8_t page, uint8_t* buffer, size_t room, size_t& length, uint8_t control,
                 const char* name);
  bool SelectPage(const uint8_t* buffer, size_t length, const char* name);

  DriveAddress address_;
  bool ten_byte_mode_ = true;
  std::string vendor_, product_;
  uint16_t buffer_size_ = 0, current_read_speed_ = 0, max_read_speed_ = 0,
           max_write_speed_ = 0, current_write_speed_ = 0;
  TocRecord toc_;
  DiscTransport* transport_ = nullptr;
  uint32_t latched_position_ = 0;
  bool position_latched_ = false;
  uint8_t capabilities_[capabilities_copy] = {};
  DiscLogFile* log_ = nullptr;
  bool logging_ = false;
  bool capabilities_read_ = false;
  DiscInfoRecord disc_info_;
  uint8_t atip_[atip_size] = {};
  uint8_t feature_plus_rw_ = 0, feature_plus_r_ = 0, feature_mastering_ = 0,
          feature_minus_r_ = 0;  // byte 4 of each feature descriptor
  bool buf_flag_ = false, vendor_switch_ = false;
  DriveErrorRecord error_;
};

}  // namespace qr::disc
