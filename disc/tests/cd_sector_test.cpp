// Mode 1 sectors framed for raw writing, checked by Python against the CD's rules: the EDC
// computed bit by bit, and every P and Q code word of the Reed-Solomon product code having zero
// syndromes.
#include "disc/cd_sector.h"

#include <gtest/gtest.h>

#include <fstream>

#include "disc/tests/python_check.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::disc::testing {
namespace {

// Prints one line per check. The EDC covers the first 2064 bytes and follows them little-endian.
// The parity checks skip the 12 sync bytes: P words are 86 columns of 26 bytes, Q words 52
// diagonals of 43 bytes, stepping 88 and wrapping at 2236, plus two parity bytes each. `exp` is
// doubled so that a log plus a position needs no modulo.
constexpr char sector_rules[] = R"PY(
import sys
s = open(sys.argv[1], 'rb').read()
edc = 0
for b in s[:2064]:
    edc ^= b
    for _ in range(8):
        edc = (edc >> 1) ^ (0xD8018001 if edc & 1 else 0)
print('edc', edc == int.from_bytes(s[2064:2068], 'little'))
exp = [0] * 512; log = [0] * 256; x = 1
for i in range(255):
    exp[i] = x; log[x] = i; x <<= 1
    if x & 0x100: x ^= 0x11D
for i in range(255, 512): exp[i] = exp[i - 255]
def syndromes(word):
    s0 = s1 = 0
    for k, v in enumerate(word):
        s0 ^= v
        if v: s1 ^= exp[log[v] + (len(word) - 1 - k)]
    return s0, s1
h = s[12:]
print('p', all(syndromes([h[m + 86 * k] for k in range(26)]) == (0, 0) for m in range(86)))
ok = True
for m in range(52):
    idx = (m >> 1) * 86 + (m & 1); word = []
    for k in range(43):
        word.append(h[idx]); idx = (idx + 88) % 2236
    ok = ok and syndromes(word + [h[2236 + m], h[2236 + 52 + m]]) == (0, 0)
print('q', ok)
)PY";

TEST(CdSector, Mode1SectorFollowsTheCdRules) {
  qr::testing::temp_folder folder;
  const std::string path = folder.make("sector") + "/sector.bin";
  uint8_t user[cd_user_size];
  // 13 is odd, so no value repeats within 256 bytes.
  for (size_t i = 0; i < sizeof user; ++i) user[i] = uint8_t(i * 13 + 7);
  uint8_t sector[cd_sector_size];
  // The block number plus 150 is frame 9229, or 2:03:04, hence 02 03 04 after the sync bytes.
  frame_mode1_sector(4500 * 2 + 75 * 3 + 4 - 150, user, sector);
  EXPECT_EQ(hex(sector, 16), "00ffffffffffffffffffff0002030401");
  EXPECT_EQ(hex(sector + cd_sector_user, 4), hex(user, 4));
  // The temporary stream closes as this statement ends, so Python reads a complete file.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(sector), sizeof sector);
  EXPECT_EQ(python_lines(sector_rules, {path}),
            (std::vector<std::string>{"edc True", "p True", "q True"}));
}

}  // namespace
}  // namespace qr::disc::testing
