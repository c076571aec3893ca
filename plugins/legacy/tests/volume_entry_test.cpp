// The volume-table entry's fields, its acceptance rules, the archive names and date stamps.

#include "plugins/legacy/volume_entry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "plugins/legacy/archive_device.h"
#include "plugins/legacy/legacy_errors.h"
#include "plugins/legacy/legacy_time.h"

namespace qr::legacyset {
namespace {

// Sets just the signature and the two bytes the acceptance rules turn on. The signature needs at
// least four characters, since four are copied.
volume_entry entry_with(uint8_t compression, uint8_t os_type = 1, const char* sig = "VTBL") {
  volume_entry e;
  std::memcpy(e.raw.data(), sig, 4);
  e.raw[124] = compression;
  e.raw[125] = os_type;
  return e;
}

TEST(VolumeEntry, FieldsSitAtTheirOffsets) {
  volume_entry e;
  // Each byte holds its own index, so a value names the bytes it was read from: 0x0504 is bytes 4
  // and 5, low byte first.
  for (size_t i = 0; i < e.raw.size(); ++i) e.raw[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(e.start_segment(), 0x0504);
  EXPECT_EQ(e.created(), 0x37363534u);
  EXPECT_EQ(e.flags(), 56);
  EXPECT_EQ(e.sequence(), 57);
  EXPECT_EQ(e.directory_size(), 0x5F5E5D5Cu);
  EXPECT_EQ(e.data_size(), 0x6766656463626160ull);
  EXPECT_EQ(e.logical_device(), 122);
  EXPECT_EQ(e.compression(), 124);
  EXPECT_EQ(e.os_type(), 125);
}

// The mode is compared only for accepted entries. Compression byte 0x81 gives mode 2, or 4 once
// the spanning flag is set.
TEST(VolumeEntry, AcceptanceGivesTheLibrarysCodes) {
  const struct {
    uint8_t compression;
    const char* signature;
    uint8_t flags;
    int error;
    int mode;
  } cases[] = {
      {0x00, "VTBL", 0, err_none, 0},
      {0x00, "XTBL", 0, err_none, 0},
      {0x81, "VTBL", 0, err_none, 2},
      {0x81, "VTBL", vflag_spanning, err_none, 4},
      {0x82, "VTBL", 0, err_compression, 0},
      {0xFF, "VTBL", 0, err_key, 0},
      {0x18, "VTBL", 0, err_key, 0},
      {0x08, "VTBL", 0, err_none, 0},
      {0x00, "VTBx", 0, err_unknown_format, 0},
      {0x00, "VTBL", vflag_vendor, err_vendor, 0},
  };
  for (const auto& c : cases) {
    volume_entry e = entry_with(c.compression, 1, c.signature);
    e.raw[56] = c.flags;
    const accepted_volume a = accept_volume(e);
    EXPECT_EQ(a.error, c.error) << int{c.compression} << c.signature;
    if (a.error == 0) {
      EXPECT_EQ(a.compression_mode, c.mode);
    }
  }
}

// OS type 0 leads to the conversion here. The text moves from byte 102 to 106, the device from 118
// to 122, and the version byte 0xFE, which is -2, becomes 2 at byte 104. The data size is then
// read from bytes 96 to 103, so 0x10 comes out only if the old version and text bytes no longer
// stand in its upper half.
TEST(VolumeEntry, OldLayoutIsConvertedInPlace) {
  volume_entry e = entry_with(0x00, 0);
  e.raw[96] = 0x10;
  e.raw[100] = 0xFE;  // a negative OS version byte
  std::memcpy(&e.raw[102], "DRIVE", 5);
  e.raw[118] = 4;
  e.raw[120] = 0x81;
  const accepted_volume a = accept_volume(e);
  EXPECT_EQ(a.error, 0);
  EXPECT_TRUE(a.old_layout);
  EXPECT_EQ(a.compression_mode, 1);
  EXPECT_EQ(e.data_size(), 0x10u);
  EXPECT_EQ(e.raw[104], 2);
  EXPECT_EQ(std::memcmp(&e.raw[106], "DRIVE", 5), 0);
  EXPECT_EQ(e.logical_device(), 4);
  EXPECT_EQ(e.os_type(), 1);
}

// OS type 0 alone does not make an entry old: with the vendor flag and 0x71 in byte 58 it is
// accepted as the current layout.
TEST(VolumeEntry, VendorMarkOfTheCurrentLayoutIsCleared) {
  volume_entry e = entry_with(0x00, 0);
  e.raw[56] = vflag_vendor;
  e.raw[58] = 0x71;
  const accepted_volume a = accept_volume(e);
  EXPECT_EQ(a.error, 0);
  EXPECT_FALSE(a.old_layout);
  EXPECT_EQ(e.flags() & vflag_vendor, 0);
}

TEST(VolumeEntry, ContinuationComparesPasswordsWithBlankAsNul) {
  volume_entry a = entry_with(0), b = entry_with(0);
  std::memcpy(&a.raw[84], "PW  ", 4);
  std::memcpy(&b.raw[84], "PW\0\0", 4);
  EXPECT_TRUE(same_volume(a, b));
  // Byte 52 is the lowest of the creation stamp, so a difference of one is enough to make it
  // another volume.
  b.raw[52] = 1;
  EXPECT_FALSE(same_volume(a, b));
}

// The number is three hex digits, so volume 0x1A gives 01A. Three leading hex digits in the name
// are replaced, "003" and also "ABC", while "MYS" is kept and the number goes before it. A path
// without a folder gives an empty name.
TEST(ArchiveFiles, NamesCarryTheVolumeNumber) {
  const struct {
    const char* path;
    unsigned volume;
    const char* name;
  } cases[] = {
      {"c:\\sets\\MYSET.DUV", 1, "c:\\sets\\001MYSET.DUV"},
      {"c:\\sets\\MYSET.DUV", 0x1A, "c:\\sets\\01AMYSET.DUV"},
      {"c:\\sets\\003MYSET.DUV", 2, "c:\\sets\\002MYSET.DUV"},
      {"c:\\sets\\ABCSET.DUV", 1, "c:\\sets\\001SET.DUV"},
      {"c:\\sets\\", 2, "c:\\sets\\002.DUV"},
      {"/tmp/sets/SET.DUV", 1, "/tmp/sets/001SET.DUV"},
      {"MYSET.DUV", 1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(duv_archive_name(c.path, c.volume), c.name) << c.path;
}

// Segment 2 starts the file and takes 128 bytes; segment 3 takes 29696, so segment 4 starts at
// 29824.
TEST(ArchiveFiles, SegmentsMapToFileOffsets) {
  EXPECT_EQ(segment_offset(2), 0u);
  EXPECT_EQ(segment_offset(3), 128u);
  EXPECT_EQ(segment_offset(4), 29824u);
}

TEST(LegacyTime, StampsDecodeToTheirFields) {
  // The year since 1970 sits above bit 25, with seconds below it that count every month as 31
  // days: 4 * 31 + 1 days is 2 May.
  const uint32_t stamp = ((2003u - 1970u) << 25) + ((((4 * 31 + 1) * 24 + 14) * 60 + 24) * 60 + 3);
  const stamp_fields f = qic_stamp_decode(stamp);
  EXPECT_EQ(f.year, 2003);
  EXPECT_EQ(f.month, 5);
  EXPECT_EQ(f.day, 2);
  EXPECT_EQ(f.hour, 14);
  EXPECT_EQ(f.minute, 24);
  EXPECT_EQ(f.second, 3);
  uint16_t date = 0, time = 0;
  fields_to_dos(f, date, time);
  EXPECT_EQ(date, (23 << 9) | (5 << 5) | 2);
  // DOS time counts seconds in twos, so 3 is stored as 1.
  EXPECT_EQ(time, (14 << 11) | (24 << 5) | 1);
  fields_to_dos(qic_stamp_decode(0), date, time);
  // Stamp 0 is 1 January 1970, before DOS dates begin, so the year field stays at 0.
  EXPECT_EQ(date, (0 << 9) | (1 << 5) | 1);
}

}  // namespace
}  // namespace qr::legacyset
