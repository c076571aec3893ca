#pragma once
// The raw answers a drive keeps of its last disc queries, with the accessors the library reads
// them through. Every accessor stays inside the bytes the drive actually returned.

#include <cstddef>
#include <cstdint>

namespace qr::disc {

// Media type codes kept with the disc information.
enum MediaType : uint8_t {
  media_dvd_rom = 0,
  media_dvd_ram = 1,
  media_dvd_r = 2,
  media_dvd_rw = 3,
  media_dvd_plus_rw = 9,
  media_dvd_plus_r = 10,
  media_cd_rw = 253,
  media_unknown = 254,
  media_cd_r = 255,
};

// Disc status values (READ DISC INFORMATION byte 2 bits 1-0).
enum DiscStatus : uint8_t { disc_empty = 0, disc_incomplete = 1, disc_appendable = 2,
                            disc_complete = 3 };

inline constexpr size_t disc_info_size = 134;
inline constexpr size_t toc_size = 804;  // 4-byte header, up to 100 descriptors of 8 bytes
inline constexpr size_t atip_size = 32;
inline constexpr size_t track_info_size = 36;

struct DiscInfoRecord {
  uint8_t bytes[disc_info_size] = {};
  bool valid = false;
  uint8_t media = media_unknown;

  // Answers for a record that is not valid: status 3, the others 0, disc type 255.
  uint8_t GetDiscStatus() const { return valid ? bytes[2] & 3 : 3; }
  uint8_t GetLastSessionStatus() const { return valid ? (bytes[2] >> 2) & 3 : 0; }
  bool IsErasable() const { return valid && (bytes[2] & 0x10); }
  uint8_t GetDiscType() const { return valid && media != media_dvd_ram ? bytes[8] : 255; }
  uint8_t GetBackgroundFormatStatus() const { return valid ? bytes[7] & 3 : 0; }
  uint16_t GetNumberOfSessions() const { return valid ? uint16_t(bytes[9] << 8 | bytes[4]) : 0; }
  uint16_t GetLastTrackInLastSession() const {
    return valid ? uint16_t(bytes[11] << 8 | bytes[6]) : 0;
  }
  void GetLeadInStart(uint8_t& m, uint8_t& s, uint8_t& f) const {
    m = valid ? bytes[17] : 0;
    s = valid ? bytes[18] : 0;
    f = valid ? bytes[19] : 0;
  }
};

struct TocRecord {
  uint8_t bytes[toc_size] = {};
  size_t received = 0;  // bytes the drive sent

  // The descriptors the drive really returned: within its data length and what arrived.
  size_t DescriptorCount() const;
  // The header's last track number, bounded so that the track and the descriptor after it
  // (the lead-out) were both returned.
  int GetLastTrack() const;
  // 0 for a track outside 1..GetLastTrack().
  uint32_t GetTrackStart(int n) const;
  uint32_t GetTrackLength(int n) const;
  bool IsAudioTrack(int n) const;
};

struct TrackInfoRecord {
  uint8_t bytes[track_info_size] = {};
  bool valid = false;

  uint32_t GetStart() const;
  uint32_t GetNextWritableAddress() const;
  uint32_t GetFreeBlocks() const;
};

}  // namespace qr::disc
