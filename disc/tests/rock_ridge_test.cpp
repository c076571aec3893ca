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

// What an earlier session's item keeps: a link's "SL", its "TF" and "PN", written again after
// its own "PX"; what does not fit goes on in the continuation area, whole; sizes agree with
// the entries, and reading the entries back gives what was kept.
TEST(RockRidge, KeptEntriesAreWrittenAgainAndReadBack) {
  kept_entries link;
  link.mode = kind_link | 0777;
  link.owner = 1000;
  link.group = 100;
  const std::vector<uint8_t> sl = concat({{'S', 'L', 15, 1, 0, 0, 8}, text("file.txt")});
  const std::vector<uint8_t> tf =
      concat({{'T', 'F', 19, 1, 0x06}, {120, 1, 1, 12, 0, 0, 0}, {126, 12, 17, 9, 30, 0, 36}});
  const std::vector<uint8_t> pn = concat({{'P', 'N', 20, 1}, both32(1), both32(3)});
  link.entries = concat({sl, tf});
  link.flags = 0x04 | 0x80;
  EXPECT_TRUE(link.special());
  EXPECT_FALSE(link.zisofs());
  const system_use su = child_entries("link", false, 1, 200, &link);
  const std::vector<uint8_t> px_link =
      concat({{'P', 'X', 36, 1}, both32(kind_link | 0777), both32(1), both32(1000), both32(100)});
  EXPECT_EQ(concat({{'R', 'R', 5, 1, 0x01 | 0x08 | 0x04 | 0x80},
                    px_link,
                    sl,
                    tf,
                    {'N', 'M', 9, 1, 0},
                    text("link")}),
            su.in_record);

  kept_entries device;
  device.mode = kind_character_device | 0600;
  device.entries = concat({pn, tf, tf, tf, tf});
  device.flags = 0x02 | 0x80;
  for (const uint32_t length : {4u, 60u, 140u, 255u}) {
    const std::string name(length, 'd');
    for (const uint32_t room : {181u, 182u, 219u}) {
      SCOPED_TRACE(std::to_string(length) + " in " + std::to_string(room));
      for (const kept_entries* kept : {&link, &device}) {
        system_use out = child_entries(name, false, 1, room, kept);
        const system_use_size size = child_size(name, room, kept);
        EXPECT_EQ(size.in_record, out.in_record.size());
        EXPECT_EQ(size.continuation, out.continuation.size());
        EXPECT_LE(out.in_record.size(), room);
        EXPECT_EQ(0u, out.in_record.size() % 2);
        EXPECT_EQ(name, name_of(out.in_record, out.continuation));
        // Read back as the import reads a record and its continuation area.
        entry_reading reading;
        read_entries(out.in_record.data(), out.in_record.size(), reading);
        EXPECT_EQ(!out.continuation.empty(), reading.continued);
        if (reading.continued)
          read_entries(out.continuation.data(), out.continuation.size(), reading);
        EXPECT_EQ(name, reading.name);
        EXPECT_TRUE(reading.has_mode);
        EXPECT_EQ(kept->mode, reading.kept.mode);
        EXPECT_EQ(kept->owner, reading.kept.owner);
        EXPECT_EQ(kept->entries, reading.kept.entries);
        EXPECT_EQ(kept->flags, reading.kept.flags);
        EXPECT_TRUE(reading.unknown.empty());
      }
    }
  }
  // A folder's "." and ".." records carry its mode and its first "TF".
  kept_entries folder;
  folder.mode = kind_folder | 0750;
  folder.entries = concat({tf, tf});
  folder.flags = 0x80;
  EXPECT_EQ(concat({{'R', 'R', 5, 1, 0x81}, px(kind_folder | 0750, 3), tf}),
            dot_entries(3, &folder).in_record);
  EXPECT_EQ(dot_size(&folder).in_record, dot_entries(3, &folder).in_record.size());
  EXPECT_EQ(root_dot_size(&folder).in_record, root_dot_entries(3, &folder).in_record.size());
}

// Entries the import reads besides names: a moved folder's "CL" and "RE", and entries it
// does not keep, each signature once.
TEST(RockRidge, ReadingFindsMovedFoldersAndNamesWhatItDoesNotKeep) {
  const std::vector<uint8_t> bytes = concat({{'C', 'L', 12, 1},
                                             both32(1234),
                                             {'R', 'E', 4, 1},
                                             {'A', 'L', 6, 1, 0, 0},
                                             {'S', 'F', 4, 1},
                                             {'A', 'L', 4, 1},
                                             {'P', 'L', 12, 1},
                                             both32(7)});
  entry_reading reading;
  read_entries(bytes.data(), bytes.size(), reading);
  EXPECT_TRUE(reading.child_link);
  EXPECT_EQ(1234u, reading.child_block);
  EXPECT_TRUE(reading.relocated);
  EXPECT_EQ("AL SF", reading.unknown);
  EXPECT_FALSE(reading.has_mode);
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
