// The set header block, byte for byte, and the open and mode texts.
#include <gtest/gtest.h>

#include <cstring>

#include "devices/tape/block_ring.h"
#include "devices/tape/open_text.h"
#include "devices/tape/tape_codes.h"
#include "devices/tape/tape_set_header.h"

namespace qr::test {
namespace {

// The record is copied into the header at offset 44, so its fields appear 44 bytes further on: the
// set id at record offset 4 is read at 48. The 148 bytes end at 192, and the rest of the 512 must
// be zero.
TEST(TapeSetHeader, LayoutIsPinned) {
  tape_set_record r;
  r.set_id = 0x11223344;
  r.media_sequence = 2;
  r.carried = 0xA5A5;
  r.created = 0x5F000000;
  r.set_name = "Nightly";
  r.volume_name = "Vol 7";
  const auto record = r.bytes();
  const tape_set_header h = tape_set_header::make(kind_begin_set, record.data(), record.size());
  const uint8_t* b = h.data();
  EXPECT_EQ(get_le32(b), 512u);
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 4), "Quorlith Backup Tape");
  // The tag's 20 characters end at offset 24, and zeros pad its field up to 28.
  for (size_t i = 4 + 20; i < 28; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 28), "Begin set");
  EXPECT_EQ(get_le32(b + 44), 148u);
  EXPECT_EQ(get_le32(b + 48), 0x11223344u);
  EXPECT_EQ(get_le32(b + 52), 2u);
  EXPECT_EQ(get_le32(b + 56), 0xA5A5u);
  EXPECT_EQ(get_le32(b + 60), 0x5F000000u);
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 64), "Nightly");
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 128), "Vol 7");
  for (size_t i = 192; i < 512; ++i) ASSERT_EQ(b[i], 0) << i;
  EXPECT_EQ(h.record().set_name, "Nightly");
  EXPECT_EQ(h.media_sequence(), 2);
}

TEST(TapeSetHeader, RecordCopyIsBoundedByInputAndRoom) {
  // A length field larger than what was handed over copies only the input.
  std::vector<uint8_t> small(60, 0x41);
  put_le32(small.data(), 400);
  const tape_set_header a = tape_set_header::make(kind_begin_set, small.data(), small.size());
  // Of the claimed 400 bytes only the 60 given are copied, so offset 103 is the last one filled.
  EXPECT_EQ(a.data()[44 + 59], 0x41);
  EXPECT_EQ(a.data()[44 + 60], 0);
  // A length field beyond the header's room stops at its end; names end terminated.
  std::vector<uint8_t> big(2000, 0x42);
  put_le32(big.data(), 100000);
  const tape_set_header b = tape_set_header::make(kind_begin_set, big.data(), big.size());
  // From offset 44 there is room for 468 bytes, so the copy runs up to the last byte, 511. Each
  // 64-byte name field was filled completely, yet reads as 63 characters because its last byte is
  // kept as the terminator.
  EXPECT_EQ(b.data()[511], 0x42);
  EXPECT_EQ(b.set_name().size(), 63u);
  EXPECT_EQ(b.volume_name().size(), 63u);
  // Length 0 copies nothing.
  std::vector<uint8_t> none(148, 0x43);
  put_le32(none.data(), 0);
  EXPECT_EQ(tape_set_header::make(kind_begin_set, none.data(), none.size()).set_id(), 0u);
}

TEST(TapeSetHeader, TrailerDiffersOnlyInKind) {
  tape_set_record r;
  r.set_id = 7;
  r.set_name = "A set name that is far longer than the sixty-three characters a field keeps";
  const auto record = r.bytes();
  // The set name starts at record offset 20, so 83 is the last byte of its field and stays zero
  // however long the name is.
  EXPECT_EQ(record[20 + 63], 0);
  tape_set_header h = tape_set_header::make(kind_begin_set, record.data(), record.size());
  tape_set_header t = h;
  t.set_kind(kind_end_set);
  // Offsets 28 to 43 hold the kind text, the one part allowed to differ.
  for (size_t i = 0; i < set_header_size; ++i)
    if (i < 28 || i >= 44) {
      ASSERT_EQ(h.data()[i], t.data()[i]) << i;
    }
  EXPECT_EQ(t.kind(), "End set");
  // A short block reads as zero-filled.
  const tape_set_header s = tape_set_header::from_block(h.data(), 100);
  EXPECT_TRUE(s.is_set_header());
  // The name starts at 64, so a block cut at 100 keeps 36 of its characters.
  EXPECT_EQ(s.set_name(), std::string(r.set_name, 0, 36));
}

// The slot walk counts from 0 and ends with a negative number; adding 1 gives back the numbers as
// written in the list.
std::vector<int> loads(const std::string& slots) {
  open_request q;
  EXPECT_TRUE(parse_open_text("Drive\t" + slots, q));
  std::vector<int> out;
  for (int s = q.slots.start(); s >= 0; s = q.slots.step()) out.push_back(s + 1);
  return out;
}

// A range may run downwards, "3-1" stops after 3, a 0 adds no slot, and a list with a non-number
// fails as a whole.
TEST(OpenText, SlotListsLoadTheirSlots) {
  const struct {
    const char* list;
    std::vector<int> slots;
  } cases[] = {
      {"2-4", {2, 3, 4}}, {"4-2", {4, 3, 2}}, {"5", {5}}, {"3-1", {3}}, {"12", {12}},
      {"1,3-4", {1, 3, 4}}, {" 0,2 ", {2}},
  };
  for (const auto& c : cases) EXPECT_EQ(loads(c.list), c.slots) << c.list;
  open_request q;
  EXPECT_FALSE(parse_open_text("Drive\t0,x", q));
}

TEST(OpenText, WordsAndModes) {
  open_request q;
  // Quotes and surrounding blanks are dropped from the drive name, the empty second field leaves
  // the slot list empty, and the unknown word "other" does not fail the parse.
  ASSERT_TRUE(parse_open_text(" \"My drive\" \t\tAPPEND\tset:3\tother", q));
  EXPECT_EQ(q.drive, "My drive");
  EXPECT_TRUE(q.slots.empty());
  EXPECT_TRUE(q.append);
  EXPECT_EQ(q.set_number, 3);
  bool append = false;
  int set = 0;
  EXPECT_EQ(parse_mode_text("r5", append, set), mode_read);
  EXPECT_EQ(set, 5);
  EXPECT_EQ(parse_mode_text("a", append, set), mode_write);
  EXPECT_TRUE(append);
  EXPECT_EQ(parse_mode_text("i", append, set), mode_inquiry);
  // Mode letters are case-sensitive, unlike the word APPEND above; 0 means no valid mode.
  EXPECT_EQ(parse_mode_text("W", append, set), 0);
}

TEST(BlockRing, NodeCounts) {
  // 64 nodes of 32768 bytes make 2 MiB. Blocks of 512 bytes stop at 128 nodes, far below that
  // amount, and a block larger than 2 MiB still gets one node.
  EXPECT_EQ(ring_node_count(32768, true), 64u);
  EXPECT_EQ(ring_node_count(32768, false), 8u);
  EXPECT_EQ(ring_node_count(512, true), 128u);
  EXPECT_EQ(ring_node_count(4000000, true), 1u);
}

}  // namespace
}  // namespace qr::test
