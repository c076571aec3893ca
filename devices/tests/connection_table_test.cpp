#include "devices/connection_table.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qr {
namespace {

TEST(ConnectionTable, SlotLayoutIsPinned) {
  connection_slot slot;
  std::memset(&slot, 0, sizeof slot);
  slot.state = slot_connected;
  slot.a.process_id = 0x11223344;
  std::strcpy(slot.a.own_name, "alpha");
  std::strcpy(slot.a.peer_name, "beta");
  slot.b.process_id = side_gone;
  std::strcpy(slot.b.own_name, "beta");
  std::strcpy(slot.b.peer_name, "*");
  std::strcpy(slot.channel, "dev");
  const auto* raw = reinterpret_cast<const unsigned char*>(&slot);
  const unsigned char state[] = {2, 0, 0, 0};
  const unsigned char a_id[] = {0x44, 0x33, 0x22, 0x11};
  const unsigned char b_id[] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(raw + 0, state, 4), 0);
  EXPECT_EQ(std::memcmp(raw + 4, a_id, 4), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(raw + 8), "alpha");
  EXPECT_STREQ(reinterpret_cast<const char*>(raw + 24), "beta");
  EXPECT_EQ(std::memcmp(raw + 40, b_id, 4), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(raw + 44), "beta");
  EXPECT_STREQ(reinterpret_cast<const char*>(raw + 60), "*");
  EXPECT_STREQ(reinterpret_cast<const char*>(raw + 76), "dev");
}

TEST(ConnectionTable, SplitsConnectNames) {
  struct Case {
    const char* name;
    const char* channel;
    const char* own;
    const char* peer;
  };
  const Case cases[] = {
      {"dev.alpha.beta", "dev", "alpha", "beta"},
      {"dev", "dev", "*", "*"},
      {"dev.alpha", "dev", "alpha", "*"},
      {"dev..beta", "dev", "*", "beta"},
      {"dev.a.b.c", "dev", "a", "b.c"},  // only the first two dots split
      {"dev.0123456789abcdefXYZ.x", "dev", "0123456789abcde", "x"},
      {"", "", "*", "*"},
  };
  for (const Case& c : cases) {
    const connect_name parts = split_connect_name(c.name);
    EXPECT_EQ(parts.channel, c.channel) << c.name;
    EXPECT_EQ(parts.own, c.own) << c.name;
    EXPECT_EQ(parts.peer, c.peer) << c.name;
  }
  EXPECT_EQ(split_connect_name(std::string(60, 'c')).channel, std::string(51, 'c'));
}

TEST(ConnectionTable, BufferPrefixNamesSlotAndDirection) {
  EXPECT_EQ(channel_buffer_prefix("dev", 3, 'a'), "dev.C03a");
  EXPECT_EQ(channel_buffer_prefix("dev", 31, 'b'), "dev.C31b");
}

}  // namespace
}  // namespace qr
