#pragma once
// Sub-channel entries: the P and Q sub-channel data of one CD block in the two raw forms a
// writer sends after the 2352 bytes of main data, the 16-byte P-Q form (CSubChannelPQ) and the
// 96-byte P-W form (CSubChannelPW). Both hold the same 12 Q bytes:
//   Q0 control (high nibble) and ADR (low nibble); Q1 track number; Q2 index or POINT;
//   Q3-Q5 minutes, seconds, frames; Q6 zero; Q7-Q9 absolute or pointer time; Q10-Q11 CRC
//   (high byte first).
// Numbers are stored in BCD (bcd.h). The P-W form carries the CRC inverted, as on the disc;
// the P-Q form carries it plain.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qr::disc {

// What an entry holds; each kind writes its own ADR.
enum sub_channel_kind : int {
  sub_kind_toc = 0,       // a lead-in table of contents entry (ADR 1)
  sub_kind_position = 1,  // a position in the program area or lead-out (ADR 1)
  sub_kind_mcn = 2,       // the catalogue number (ADR 2)
  sub_kind_isrc = 3,      // a track's ISRC (ADR 3)
  sub_kind_adr5 = 4,      // an ADR 5 entry
  sub_kind_other = 5,     // any other ADR (written as 0)
};

inline constexpr size_t q_size = 12;

class CSubChannel {
 public:
  virtual ~CSubChannel() = default;

  // A new entry of the same class holding a copy of GetSize() raw bytes; its kind follows the
  // ADR found in them.
  virtual std::unique_ptr<CSubChannel> Clone(const uint8_t* raw) const = 0;
  // A new zeroed entry of the same class with that kind and its ADR.
  virtual std::unique_ptr<CSubChannel> Create(int kind) const = 0;
  virtual size_t GetSize() const = 0;
  virtual void SetP(bool on) = 0;
  virtual bool IsValid() const = 0;
  const uint8_t* GetData() const { return data(); }

  // The kind from an ADR, and the ADR nibble of Q0 set to it.
  void SetMode(uint8_t adr);
  int GetMode() const { return mode_; }

  void SetControl(uint8_t control);  // 0-15, into the high nibble of Q0
  uint8_t GetControl() const;
  void SetTrackNumber(int value) { set_number(1, value); }
  int GetTrackNumber() const { return number(1); }
  void SetIndex(int value) { set_number(2, value); }
  int GetIndex() const { return number(2); }
  void SetPoint(int value) { set_number(2, value & 0xFF); }
  void SetMin(int value) { set_number(3, value); }
  int GetMin() const { return number(3); }
  void SetSec(int value) { set_number(4, value); }
  int GetSec() const { return number(4); }
  void SetFrame(int value) { set_number(5, value); }
  int GetFrame() const { return number(5); }
  void SetZero() { set_q(6, 0); }
  void SetAMin(int value) { set_number(7, value); }
  int GetAMin() const { return number(7); }
  void SetASec(int value) { set_number(8, value); }
  int GetASec() const { return number(8); }
  void SetAFrame(int value) { set_number(9, value); }
  int GetAFrame() const { return number(9); }
  void SetPMin(int value) { set_number(7, value); }
  void SetPSec(int value) { set_number(8, value); }
  void SetPFrame(int value) { set_number(9, value); }
  // A frame count as minutes, seconds, frames into Q3-Q5 or Q7-Q9.
  void SetRelativeTime(uint32_t frames);
  void SetAbsoluteTime(uint32_t frames);

  // 13 characters or digit values into Q1-Q8; GetMCN gives 13 digit characters.
  void SetMCN(const uint8_t* digits);
  std::string GetMCN() const;
  // 12 characters into Q1-Q8.
  void SetISRC(const char* text);
  std::string GetISRC() const;

  void ComputeCRC();
  // True when the check is off; else the stored CRC must match the Q bytes.
  bool CheckCRC() const;
  void DisableCRCCheck() { crc_check_ = false; }
  // The range checks of the entry's kind on the decoded Q fields.
  bool IsContentValid() const;

  uint8_t GetQ(size_t n) const { return q(n); }

 protected:
  explicit CSubChannel(int kind) : mode_(kind) {}
  CSubChannel(const CSubChannel&) = default;

  virtual uint8_t q(size_t n) const = 0;
  virtual void set_q(size_t n, uint8_t value) = 0;
  virtual const uint8_t* data() const = 0;
  virtual uint8_t* data() = 0;
  // A new entry of the class `Entry` holding a copy of raw bytes, or made for a kind.
  template <class Entry>
  static std::unique_ptr<CSubChannel> copy_of(const uint8_t* raw) {
    std::unique_ptr<CSubChannel> entry = std::make_unique<Entry>();
    std::copy(raw, raw + Entry::size, entry->data());
    entry->mode_from_raw();
    return entry;
  }
  template <class Entry>
  static std::unique_ptr<CSubChannel> made_for(int kind) {
    std::unique_ptr<CSubChannel> entry = std::make_unique<Entry>();
    entry->set_kind(kind);
    return entry;
  }
  // The CRC the entry stores for a computed one.
  virtual uint16_t stored_crc(uint16_t crc) const = 0;
  // Kind and ADR for a new entry.
  void set_kind(int kind);
  void mode_from_raw() { mode_ = mode_of_adr(q(0) & 0x0F); }

 private:
  static int mode_of_adr(uint8_t adr);
  void set_number(size_t n, int value);
  int number(size_t n) const;
  void put_packed(const uint8_t* packed);

  int mode_;
  bool crc_check_ = true;
};

// The 16-byte form: Q0-Q11 in bytes 0-11, bytes 12-14 zero, byte 15 80h while P is on.
class CSubChannelPQ : public CSubChannel {
 public:
  static constexpr size_t size = 16;
  CSubChannelPQ() : CSubChannel(sub_kind_position) {}

  std::unique_ptr<CSubChannel> Clone(const uint8_t* raw) const override;
  std::unique_ptr<CSubChannel> Create(int kind) const override;
  size_t GetSize() const override { return size; }
  void SetP(bool on) override { bytes_[15] = on ? 0x80 : 0; }
  // Position entries need valid BCD times; then the content checks.
  bool IsValid() const override;

 protected:
  uint8_t q(size_t n) const override { return bytes_[n]; }
  void set_q(size_t n, uint8_t value) override { bytes_[n] = value; }
  const uint8_t* data() const override { return bytes_; }
  uint8_t* data() override { return bytes_; }
  uint16_t stored_crc(uint16_t crc) const override { return crc; }

 private:
  uint8_t bytes_[size] = {};
};

// The 96-byte form: byte i carries P in bit 7, Q in bit 6 and the R-W symbol in bits 5-0; Q
// byte n is spread over bytes 8n to 8n+7, most significant bit first.
class CSubChannelPW : public CSubChannel {
 public:
  static constexpr size_t size = 96;
  static constexpr size_t rw_packed_size = 72;
  CSubChannelPW() : CSubChannel(sub_kind_position) {}

  std::unique_ptr<CSubChannel> Clone(const uint8_t* raw) const override;
  std::unique_ptr<CSubChannel> Create(int kind) const override;
  size_t GetSize() const override { return size; }
  void SetP(bool on) override;
  bool IsValid() const override { return true; }

  // 72 bytes read as 96 six-bit symbols, symbol i ORed into bits 5-0 of byte i; and back.
  void MergeRW(const uint8_t* packed);
  void ExtractRW(uint8_t* packed) const;
  void ClearRW();

 protected:
  uint8_t q(size_t n) const override;
  void set_q(size_t n, uint8_t value) override;
  const uint8_t* data() const override { return bytes_; }
  uint8_t* data() override { return bytes_; }
  uint16_t stored_crc(uint16_t crc) const override { return uint16_t(~crc); }

 private:
  uint8_t bytes_[size] = {};
};

}  // namespace qr::disc
