/*
 * Brings the sense bytes a device returned into the fixed layout, and builds sense in that layout
 * from its parts. Input already in fixed format is copied, while descriptor input is rebuilt field
 * by field. Both ways of building sense write the information field through one helper, which sets
 * the valid bit along with the value.
 */
#include "platform/scsi/fixed_sense.h"

namespace qr::scsi {
namespace {

constexpr uint8_t descriptor_information = 0x00;
constexpr uint8_t descriptor_stream_commands = 0x04;
constexpr size_t descriptor_header = 8;

void put_information(fixed_sense& s, uint32_t info) {
  s[0] |= 0x80;
  s[3] = uint8_t(info >> 24);
  s[4] = uint8_t(info >> 16);
  s[5] = uint8_t(info >> 8);
  s[6] = uint8_t(info);
}

fixed_sense from_descriptor(std::span<const uint8_t> raw) {
  fixed_sense s{};
  s[0] = (raw[0] & 0x7F) == 0x73 ? 0x71 : 0x70;
  s[2] = raw.size() > 1 ? raw[1] & 0x0F : 0;
  s[7] = fixed_sense_size - 8;
  if (raw.size() > 2) s[12] = raw[2];
  if (raw.size() > 3) s[13] = raw[3];
  // The descriptors follow the header; every walk stays inside both the additional length
  // the device gave and the bytes it actually sent.
  size_t end = raw.size() > 7 ? descriptor_header + raw[7] : raw.size();
  if (end > raw.size()) end = raw.size();
  size_t at = descriptor_header;
  while (at + 2 <= end) {
    const uint8_t type = raw[at];
    // The length byte counts only what follows it, so 0Ah means 12 bytes in all. Adding 2 also
    // makes each step move forward, even for a zero length.
    const size_t length = size_t(raw[at + 1]) + 2;
    if (at + length > end) break;
    if (type == descriptor_information && length >= 12) {
      uint64_t info = 0;
      for (int i = 4; i < 12; ++i) info = info << 8 | raw[at + i];
      // Accepts unsigned 32-bit values and sign-extended negative ones: FFFFFFFFFFFFFFFEh passes
      // and is stored as FFFFFFFEh, which is -2.
      const bool fits = info <= 0xFFFFFFFFull || info >= 0xFFFFFFFF80000000ull;
      if ((raw[at + 2] & 0x80) && fits) put_information(s, uint32_t(info));
    } else if (type == descriptor_stream_commands && length >= 4) {
      // Merged with OR because the sense key already sits in the low bits of this byte.
      s[2] |= raw[at + 3] & (sense_filemark | sense_end_of_medium | sense_incorrect_length);
    }
    at += length;
  }
  return s;
}

}  // namespace

fixed_sense normalise_sense(std::span<const uint8_t> raw) {
  fixed_sense s{};
  if (raw.empty()) return s;
  const uint8_t code = raw[0] & 0x7F;
  if (code == 0x72 || code == 0x73) return from_descriptor(raw);
  if (code != 0x70 && code != 0x71) return s;
  // Longer input is cut at the fixed size, and bytes the device did not send stay zero.
  for (size_t i = 0; i < raw.size() && i < s.size(); ++i) s[i] = raw[i];
  return s;
}

fixed_sense make_sense(uint8_t key, uint8_t asc, uint8_t ascq, uint8_t flags, bool info_valid,
                       int32_t info) {
  fixed_sense s{};
  s[0] = 0x70;
  s[2] = uint8_t((key & 0x0F) | flags);
  s[7] = fixed_sense_size - 8;
  s[12] = asc;
  s[13] = ascq;
  if (info_valid) put_information(s, uint32_t(info));
  return s;
}

}  // namespace qr::scsi
