#include "disc/cd_sector.h"

#include <array>
#include <cstring>

#include "disc/bcd.h"
#include "disc/msf.h"

namespace qr::disc {
namespace {

// Multiplication by x in GF(2^8) with the CD's field polynomial x^8 + x^4 + x^3 + x^2 + 1, and
// the inverse of (1 + x) applied through it.
struct gf_tables {
  std::array<uint8_t, 256> times_x{};
  std::array<uint8_t, 256> over_one_plus_x{};
  std::array<uint32_t, 256> edc{};
  gf_tables() {
    for (uint32_t i = 0; i < 256; ++i) {
      const uint8_t twice = uint8_t((i << 1) ^ (i & 0x80 ? 0x11D : 0));
      times_x[i] = twice;
      over_one_plus_x[i ^ twice] = uint8_t(i);
      uint32_t crc = i;
      for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (crc & 1 ? 0xD8018001u : 0);
      edc[i] = crc;
    }
  }
};

const gf_tables& tables() {
  static const gf_tables t;
  return t;
}

// One parity set of the product code over the 2340 bytes from the header: `majors` code words
// of `minors` bytes each, walked with the given steps; two parity bytes per word, the second
// set after the first.
void parity(const uint8_t* from, size_t majors, size_t minors, size_t major_step, size_t minor_step,
            uint8_t* out) {
  const gf_tables& t = tables();
  const size_t size = majors * minors;
  for (size_t major = 0; major < majors; ++major) {
    size_t index = (major >> 1) * major_step + (major & 1);
    uint8_t a = 0, b = 0;
    for (size_t minor = 0; minor < minors; ++minor) {
      const uint8_t byte = from[index];
      index += minor_step;
      if (index >= size) index -= size;
      a ^= byte;
      b ^= byte;
      a = t.times_x[a];
    }
    a = t.over_one_plus_x[t.times_x[a] ^ b];
    out[major] = a;
    out[major + majors] = uint8_t(a ^ b);
  }
}

}  // namespace

uint32_t cd_sector_edc_of(const uint8_t* data, size_t length) {
  const gf_tables& t = tables();
  uint32_t edc = 0;
  for (size_t i = 0; i < length; ++i) edc = (edc >> 8) ^ t.edc[(edc ^ data[i]) & 0xFF];
  return edc;
}

void frame_mode1_sector(int32_t address, const uint8_t* user, uint8_t* sector) {
  std::memset(sector, 0, cd_sector_size);
  std::memset(sector + 1, 0xFF, 10);
  const CMsf time(uint32_t(address + CMsf::pregap_frames));
  sector[12] = to_bcd(time.Minutes());
  sector[13] = to_bcd(time.Seconds());
  sector[14] = to_bcd(time.FrameOfSecond());
  sector[15] = 1;
  std::memcpy(sector + cd_sector_user, user, cd_user_size);
  const uint32_t edc = cd_sector_edc_of(sector, cd_sector_edc);
  for (int i = 0; i < 4; ++i) sector[cd_sector_edc + size_t(i)] = uint8_t(edc >> (8 * i));
  parity(sector + cd_sector_header, 86, 24, 2, 86, sector + cd_sector_p_parity);
  parity(sector + cd_sector_header, 52, 43, 86, 88, sector + cd_sector_q_parity);
}

}  // namespace qr::disc
