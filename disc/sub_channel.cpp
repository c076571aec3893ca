/*
 * Fills, decodes and checks the Q sub-channel data of a CD block, independent of its raw form. The
 * shared methods of CSubChannel reach the Q bytes only through the virtual q() and set_q(), which
 * the 16-byte form maps to plain bytes and the 96-byte form to one bit in each of eight bytes. An
 * entry is filled field by field, and ComputeCRC comes last because it covers the other fields.
 * The kind is held beside the raw bytes and decides which checks apply.
 */
#include "disc/sub_channel.h"

#include "disc/bcd.h"
#include "disc/mcn_isrc.h"
#include "disc/msf.h"
#include "disc/sub_code_crc.h"

namespace qr::disc {
namespace {

// The ADR each kind writes.
uint8_t adr_of_kind(int kind) {
  switch (kind) {
    case sub_kind_toc:
    case sub_kind_position:
      return 1;
    case sub_kind_mcn:
      return 2;
    case sub_kind_isrc:
      return 3;
    case sub_kind_adr5:
      return 5;
    default:
      return 0;
  }
}

}  // namespace

// ADR 1 stands for two kinds, and the bytes alone do not tell them apart, so this gives the
// position kind. Only set_kind makes a table of contents entry; a Clone of its bytes counts as a
// position.
int CSubChannel::mode_of_adr(uint8_t adr) {
  switch (adr) {
    case 1:
      return sub_kind_position;
    case 2:
      return sub_kind_mcn;
    case 3:
      return sub_kind_isrc;
    case 5:
      return sub_kind_adr5;
    default:
      return sub_kind_other;
  }
}

void CSubChannel::set_kind(int kind) {
  mode_ = kind;
  // Only the low nibble changes, so control and ADR can be set in either order.
  set_q(0, uint8_t((q(0) & 0xF0) | adr_of_kind(kind)));
}

void CSubChannel::SetMode(uint8_t adr) {
  mode_ = mode_of_adr(adr);
  set_q(0, uint8_t((q(0) & 0xF0) | (adr & 0x0F)));
}

void CSubChannel::SetControl(uint8_t control) {
  set_q(0, uint8_t((control & 0x0F) << 4 | (q(0) & 0x0F)));
}

uint8_t CSubChannel::GetControl() const { return q(0) >> 4; }

void CSubChannel::set_number(size_t n, int value) { set_q(n, to_bcd(value)); }

int CSubChannel::number(size_t n) const { return from_bcd(q(n)); }

void CSubChannel::SetRelativeTime(uint32_t frames) {
  const CMsf time(frames);
  SetMin(time.Minutes());
  SetSec(time.Seconds());
  SetFrame(time.FrameOfSecond());
}

void CSubChannel::SetAbsoluteTime(uint32_t frames) {
  const CMsf time(frames);
  SetAMin(time.Minutes());
  SetASec(time.Seconds());
  SetAFrame(time.FrameOfSecond());
}

// Q1-Q8 also hold the track number, index and times, so a packed code replaces those fields. Q9 is
// left alone.
void CSubChannel::put_packed(const uint8_t* packed) {
  for (size_t i = 0; i < 8; ++i) set_q(1 + i, packed[i]);
}

void CSubChannel::SetMCN(const uint8_t* digits) { put_packed(pack_mcn(digits).data()); }

void CSubChannel::SetISRC(const char* text) { put_packed(pack_isrc(text).data()); }

std::string CSubChannel::GetMCN() const {
  uint8_t packed[8];
  for (size_t i = 0; i < 8; ++i) packed[i] = q(1 + i);
  return unpack_mcn(packed);
}

std::string CSubChannel::GetISRC() const {
  uint8_t packed[8];
  for (size_t i = 0; i < 8; ++i) packed[i] = q(1 + i);
  return unpack_isrc(packed);
}

// Covers Q0-Q9, so a later change to one of them needs a new call. stored_crc gives each form its
// own variant: plain for P-Q, inverted for P-W. The P bit and the R-W symbols are not part of it.
void CSubChannel::ComputeCRC() {
  uint8_t bytes[10];
  for (size_t i = 0; i < 10; ++i) bytes[i] = q(i);
  const uint16_t crc = stored_crc(sub_code_crc(bytes, sizeof bytes));
  set_q(10, uint8_t(crc >> 8));
  set_q(11, uint8_t(crc));
}

bool CSubChannel::CheckCRC() const {
  if (!crc_check_) return true;
  uint8_t bytes[10];
  for (size_t i = 0; i < 10; ++i) bytes[i] = q(i);
  const uint16_t want = stored_crc(sub_code_crc(bytes, sizeof bytes));
  return q(10) == uint8_t(want >> 8) && q(11) == uint8_t(want);
}

bool CSubChannel::IsContentValid() const {
  const auto time_ok = [](int m, int s, int f, int frame_limit) {
    return m < 100 && s < 60 && f < frame_limit;
  };
  switch (mode_) {
    case sub_kind_toc:
      // Only Q3-Q5 are tested for this kind; the point and the pointer time are not.
      return time_ok(GetMin(), GetSec(), GetFrame(), 75);
    case sub_kind_position:
      return GetTrackNumber() >= 1 && GetTrackNumber() <= 99 && GetIndex() < 100 &&
             time_ok(GetMin(), GetSec(), GetFrame(), 75) &&
             time_ok(GetAMin(), GetASec(), GetAFrame(), 75);
    case sub_kind_mcn:
      return mcn_text_valid(GetMCN());
    case sub_kind_isrc:
      return isrc_text_valid(GetISRC());
    case sub_kind_other:
      return false;
    default:
      // Reached by ADR 5 entries, whose contents are not examined.
      return true;
  }
}

std::unique_ptr<CSubChannel> CSubChannelPQ::Clone(const uint8_t* raw) const {
  return copy_of<CSubChannelPQ>(raw);
}

std::unique_ptr<CSubChannel> CSubChannelPQ::Create(int kind) const {
  return made_for<CSubChannelPQ>(kind);
}

bool CSubChannelPQ::IsValid() const {
  if (GetMode() == sub_kind_position) {
    // In this form byte n is Qn, so these are the two times; Q6 between them is not tested. Other
    // kinds skip this test.
    for (size_t n : {3, 4, 5, 7, 8, 9})
      if (!is_bcd(bytes_[n])) return false;
  }
  return IsContentValid();
}

std::unique_ptr<CSubChannel> CSubChannelPW::Clone(const uint8_t* raw) const {
  return copy_of<CSubChannelPW>(raw);
}

std::unique_ptr<CSubChannel> CSubChannelPW::Create(int kind) const {
  return made_for<CSubChannelPW>(kind);
}

void CSubChannelPW::SetP(bool on) {
  for (uint8_t& byte : bytes_) byte = uint8_t(on ? byte | 0x80 : byte & 0x7F);
}

// Gathers bit 6 of eight successive bytes, the first one giving the top bit. A Q0 of 41h, for
// example, has bit 6 set in bytes 1 and 7.
uint8_t CSubChannelPW::q(size_t n) const {
  uint8_t value = 0;
  for (size_t bit = 0; bit < 8; ++bit) value = uint8_t(value << 1 | (bytes_[8 * n + bit] >> 6 & 1));
  return value;
}

void CSubChannelPW::set_q(size_t n, uint8_t value) {
  for (size_t bit = 0; bit < 8; ++bit) {
    uint8_t& byte = bytes_[8 * n + bit];
    // Clears and sets bit 6 alone, so P and the R-W symbol in the same byte survive.
    byte = uint8_t((byte & ~0x40) | ((value >> (7 - bit)) & 1) << 6);
  }
}

// Each of the 24 groups turns 3 packed bytes into 4 symbols: FF 00 00 gives 3F 30 00 00. Because
// the symbols are ORed in, old ones have to be removed with ClearRW first, or the two mix.
void CSubChannelPW::MergeRW(const uint8_t* packed) {
  for (size_t group = 0; group < size / 4; ++group) {
    const uint8_t* in = packed + 3 * group;
    uint8_t* out = bytes_ + 4 * group;
    out[0] |= in[0] >> 2;
    out[1] |= uint8_t((in[0] & 0x03) << 4 | in[1] >> 4);
    out[2] |= uint8_t((in[1] & 0x0F) << 2 | in[2] >> 6);
    out[3] |= in[2] & 0x3F;
  }
}

// Masking with 3Fh keeps P and Q out of the result. Symbols 01 02 03 04 pack to 04 20 C4. `packed`
// needs room for 72 bytes, which are overwritten.
void CSubChannelPW::ExtractRW(uint8_t* packed) const {
  for (size_t group = 0; group < size / 4; ++group) {
    const uint8_t* in = bytes_ + 4 * group;
    uint8_t* out = packed + 3 * group;
    out[0] = uint8_t((in[0] & 0x3F) << 2 | (in[1] & 0x3F) >> 4);
    out[1] = uint8_t((in[1] & 0x0F) << 4 | (in[2] & 0x3F) >> 2);
    out[2] = uint8_t((in[2] & 0x03) << 6 | (in[3] & 0x3F));
  }
}

void CSubChannelPW::ClearRW() {
  for (uint8_t& byte : bytes_) byte &= 0xC0;
}

}  // namespace qr::disc
