// The Rock Ridge entries byte for byte, where a long name goes on, and how continuation
// areas share blocks.
#include "disc/rock_ridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disc/disc_bytes.h"
#include "disc/iso_format.h"

namespace qr::disc::rr {
namespace {

std::vector<uint8_t> both32(uint32_t value) {
  std::vector<uint8_t> bytes(8);
  write_both32(bytes.data(), value);
  return bytes;
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

// "PX" of RRIP 1.10: mode, links, owner 0, group 0.
std::vector<uint8_t> px(uint32_t mode, uint32_t links) {
  return concat({{'P', 'X', 36, 1}, both32(mode), both32(links), both32(0), both32(0)});
}

// The "NM" entries of a record and its continuation, joined back into the name; each but the
// last says that the name goes on.
std::string name_of(const std::vector<uint8_t>& in_record, const std::vector<uint8_t>& continuation) {
  std::string name;
  for (const auto* area : {&in_record, &continuation})
    for (size_t at = 0; at + 4 <= area->size() && (*area)[at] != 0; at += (*area)[at + 2])
      if ((*area)[at] == 'N' && (*area)[at + 1] == 'M')
        name.append(area->begin() + at + 5, area->begin() + at + (*area)[at + 2]);
  return name;
}

TEST(RockRidge, AFileRecordCarriesRrPxAndItsNameBytes) {
  const system_use su = child_entries("bad\377\376.bin", false, 1, 200);
  const std::vector<uint8_t> expected =
      concat({{'R', 'R', 5, 1, 0x09}, px(0100444, 1), {'N', 'M', 5 + 9, 1, 0},
              text("bad\377\376.bin"), {0}});
  EXPECT_EQ(expected, su.in_record);
  EXPECT_TRUE(su.continuation.empty());
  EXPECT_EQ(expected.size(), child_size("bad\377\376.bin", 200).in_record);
  EXPECT_EQ(0u, child_size("bad\377\376.bin", 200).continuation);
  // A folder's mode and links; a name no reader may take gets no "NM".
  EXPECT_EQ(concat({{'R', 'R', 5, 1, 0x01}, px(040555, 4), {0}}),
            child_entries("a/b", true, folder_links(2), 200).in_record);
}

TEST(RockRidge, DotRecordsAndTheRootsExtensionReference) {
  EXPECT_EQ(concat({{'R', 'R', 5, 1, 0x01}, px(040555, 2), {0}}), dot_entries(2).in_record);
  system_use root = root_dot_entries(3);
  ASSERT_EQ(root_dot_size().in_record, root.in_record.size());
  ASSERT_EQ(root_dot_size().continuation, root.continuation.size());
  place_continuation(root, 0x1234, 0x56);
  const std::vector<uint8_t> expected =
      concat({{'S', 'P', 7, 1, 0xBE, 0xEF, 0}, {'R', 'R', 5, 1, 0x01}, px(040555, 3),
              {'C', 'E', 28, 1}, both32(0x1234), both32(0x56), both32(237)});
  EXPECT_EQ(expected, root.in_record);
  const std::vector<uint8_t>& er = root.continuation;
  ASSERT_EQ(237u, er.size());
  EXPECT_EQ(std::vector<uint8_t>({'E', 'R', 237, 1, 10, 84, 135, 1}),
            std::vector<uint8_t>(er.begin(), er.begin() + 8));
  EXPECT_EQ("RRIP_1991A", std::string(er.begin() + 8, er.begin() + 18));
}

TEST(RockRidge, ANameTooLongForItsRecordGoesOnInTheContinuationArea) {
  for (const uint32_t length : {135u, 136u, 200u, 255u, 700u}) {
    SCOPED_TRACE(length);
    std::string name(length, 'n');
    name.back() = 'z';
    // The room a record of a 40-byte ISO name leaves, odd and even.
    for (const uint32_t room : {181u, 182u}) {
      system_use su = child_entries(name, false, 1, room);
      const system_use_size size = child_size(name, room);
      EXPECT_EQ(size.in_record, su.in_record.size());
      EXPECT_EQ(size.continuation, su.continuation.size());
      EXPECT_LE(su.in_record.size(), room);
      EXPECT_EQ(0u, su.in_record.size() % 2);
      EXPECT_EQ(name, name_of(su.in_record, su.continuation));
      if (su.continuation.empty()) continue;
      place_continuation(su, 77, 300);
      const size_t ce = su.ce_at;
      EXPECT_EQ(std::vector<uint8_t>({'C', 'E', 28, 1}),
                std::vector<uint8_t>(su.in_record.begin() + long(ce), su.in_record.begin() + long(ce) + 4));
      EXPECT_EQ(77u, read_le32(su.in_record.data() + ce + 4));
      EXPECT_EQ(300u, read_le32(su.in_record.data() + ce + 12));
      EXPECT_EQ(su.continuation.size(), read_le32(su.in_record.data() + ce + 20));
    }
  }
}

TEST(RockRidge, ContinuationAreasNeverCrossABlock) {
  continuation_packer areas;
  EXPECT_EQ(0u, areas.blocks());
  const auto first = areas.next(1000);
  const auto second = areas.next(1048);
  const auto third = areas.next(1);
  EXPECT_EQ(0u, first.block);
  EXPECT_EQ(0u, first.offset);
  EXPECT_EQ(0u, second.block);
  EXPECT_EQ(1000u, second.offset);
  EXPECT_EQ(1u, third.block);
  EXPECT_EQ(0u, third.offset);
  EXPECT_EQ(2u, areas.blocks());
}

}  // namespace
}  // namespace qr::disc::rr
