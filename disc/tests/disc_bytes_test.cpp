/*
 * Checks the small helpers for byte order, speed factors, time text and block counts against fixed
 * values.
 */
#include "disc/disc_bytes.h"

#include <gtest/gtest.h>

namespace qr::disc {
namespace {

TEST(DiscBytes, BothByteOrderFieldsPutLittleEndianFirst) {
  uint8_t field[8] = {};
  write_both32(field, 0x01020304);
  const uint8_t expected[8] = {4, 3, 2, 1, 1, 2, 3, 4};
  EXPECT_EQ(0, memcmp(field, expected, 8));
  EXPECT_EQ(0x01020304u, read_le32(field));
  EXPECT_EQ(0x01020304u, read_be32(field + 4));
}

TEST(DiscBytes, SpeedFactorRoundsOddFactorsUp) {
  // A CD's single speed is 176.4 kB/s. 1411 lies just under 8 times that, so cutting gives 7,
  // raised to 8; 530 gives 3, raised to 4; 176 stays below 1 and gives 0.
  EXPECT_EQ(8u, speed_factor(1411));
  EXPECT_EQ(16u, speed_factor(2822));
  EXPECT_EQ(0u, speed_factor(0));
  EXPECT_EQ(0u, speed_factor(176));
  EXPECT_EQ(4u, speed_factor(530));
}

TEST(DiscBytes, FrameTextSplitsMinutesSecondsFrames) {
  EXPECT_EQ("00:02:00", frames_text(150));
  EXPECT_EQ("01:00:74", frames_text(4500 + 74));
  EXPECT_EQ(0u, byte_of(0x12345678, 4));
  EXPECT_EQ(0x12u, byte_of_mirrored(0x12345678, 0));
  EXPECT_EQ(0x04030201u, pack_bytes(1, 2, 3, 4));
  EXPECT_EQ(0x01020304u, pack_bytes_reversed(1, 2, 3, 4));
  EXPECT_EQ(2u, blocks_for_bytes(2049, 2048));
}

}  // namespace
}  // namespace qr::disc
