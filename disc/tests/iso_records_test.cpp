// The byte layouts of the structures the image builder writes.
#include "disc/iso_records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "disc/disc_bytes.h"
#include "disc/iso_format.h"
#include "disc/local_stamp.h"

namespace qr::disc::iso {
namespace {

// Runs a test body in a time zone of its own.
class zone {
 public:
  // TZ belongs to the whole process and localtime-style calls read it, so a zone changes every
  // local time worked out until it goes out of scope.
  explicit zone(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    // The text is copied before setenv runs, because the pointer from getenv need not outlive a
    // change of the variable.
    if (had_) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  // Zones may nest: the inner one goes first and puts back the outer one's TZ, and the outer one
  // then restores what the process started with.
  ~zone() {
    if (had_) ::setenv("TZ", old_.c_str(), 1); else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // Tells an unset TZ from one set to an empty text, which the destructor must restore
  // differently.
  bool had_ = false;
  std::string old_;
};

TEST(IsoRecords, DirectoryRecordLayout) {
  const zone utc("UTC");
  uint8_t out[64] = {};
  record_fields f;
  f.extent = 0x1234;
  f.data_length = 5000;
  f.time = 86400 * 366;  // 1971-01-02 00:00:00
  f.flags = flag_hidden;
  f.name = iso_identifier("AB.TXT;1");
  ASSERT_EQ(42u, write_directory_record(out, f));
  // 33 fixed bytes and 8 of name make 41, so a zero pads the record to an even 42. Extent and
  // length each stand little-endian, then big-endian: 5000 is 0x1388, hence 88 13 and later 13 88.
  // The year counts from 1900.
  const uint8_t expected[42] = {42, 0, 0x34, 0x12, 0, 0, 0, 0, 0x12, 0x34,
                                0x88, 0x13, 0, 0, 0, 0, 0x13, 0x88,
                                71, 1, 2, 0, 0, 0, 0,  // date, offset 0
                                1, 0, 0, 1, 0, 0, 1, 8,
                                'A', 'B', '.', 'T', 'X', 'T', ';', '1', 0};
  EXPECT_EQ(0, std::memcmp(expected, out, 42));
}

TEST(IsoRecords, EachStampCarriesItsOwnOffset) {
  const zone berlin("Europe/Berlin");
  uint8_t winter[7] = {}, summer[7] = {};
  put_record_date(winter, instant_of_local(2026, 1, 15, 12, 0, 0));
  put_record_date(summer, instant_of_local(2026, 7, 15, 12, 0, 0));
  // The offset byte is signed and counts quarter hours, so one hour is 4.
  EXPECT_EQ(4, int8_t(winter[6]));   // +1:00
  EXPECT_EQ(8, int8_t(summer[6]));   // +2:00
  EXPECT_EQ(12, summer[3]);          // local hour
  const zone west("America/New_York");
  uint8_t date[17] = {};
  put_volume_date(date, instant_of_local(2026, 12, 24, 18, 30, 5));
  // Sixteen digits, the last two being hundredths of a second; the offset follows as a binary
  // byte, not as text.
  EXPECT_EQ(0, std::memcmp(date, "2026122418300500", 16));
  EXPECT_EQ(-20, int8_t(date[16]));  // -5:00
}

TEST(IsoRecords, PathRecordsInBothByteOrders) {
  uint8_t little[16] = {}, big[16] = {};
  const std::vector<uint8_t> name = iso_identifier("ABC");
  // 8 fixed bytes, 3 of name and one of padding. Only the extent and the parent number change with
  // the byte order.
  ASSERT_EQ(12u, write_path_record(little, name, 0x01020304, 2, false));
  ASSERT_EQ(12u, write_path_record(big, name, 0x01020304, 2, true));
  const uint8_t l[12] = {3, 0, 4, 3, 2, 1, 2, 0, 'A', 'B', 'C', 0};
  const uint8_t b[12] = {3, 0, 1, 2, 3, 4, 0, 2, 'A', 'B', 'C', 0};
  EXPECT_EQ(0, std::memcmp(l, little, 12));
  EXPECT_EQ(0, std::memcmp(b, big, 12));
}

TEST(IsoRecords, TextFieldsAreSpaceFilledAndJolietKeepsPairs) {
  uint8_t iso_field[8];
  put_iso_text(iso_field, 8, "disc one long");
  EXPECT_EQ(0, std::memcmp(iso_field, "DISC ONE", 8));
  put_iso_text(iso_field, 8, "ab");
  EXPECT_EQ(0, std::memcmp(iso_field, "AB      ", 8));
  uint8_t joliet[37];
  // A filler other than zero proves that the odd last byte, which holds no whole unit, is really
  // written.
  std::memset(joliet, 0xEE, sizeof joliet);
  put_joliet_text(joliet, 37, "Ab");
  EXPECT_EQ(0x00, joliet[0]);
  EXPECT_EQ('A', joliet[1]);
  EXPECT_EQ('b', joliet[3]);
  EXPECT_EQ(' ', joliet[35]);
  EXPECT_EQ(0, joliet[36]);
  // 17 units and a pair do not fit 18 units: the pair is left out whole.
  uint8_t cut[36];
  put_joliet_text(cut, 36, std::string(17, 'x') + "\xF0\x9F\x98\x80");
  // Bytes 34 and 35 are the eighteenth unit: a big-endian space, not the first half of a surrogate
  // pair.
  EXPECT_EQ(0, cut[34]);
  EXPECT_EQ(' ', cut[35]);
}

TEST(IsoRecords, DescriptorsAndBootCatalog) {
  uint8_t block[2048] = {};
  const std::string ids[9] = {"SYS", "VOL", "", "", "", "APP", "", "", ""};
  uint8_t root[34] = {34};
  descriptor_fields f;
  f.joliet = true;
  f.identifiers = ids;
  f.space_size = 1000;
  f.path_table_size = 10;
  f.path_table_l = 20;
  f.path_table_m = 22;
  f.root_record = root;
  write_volume_descriptor(block, f);
  EXPECT_EQ(2, block[0]);
  EXPECT_EQ(0, std::memcmp(block + 1, "CD001\x01", 6));
  EXPECT_EQ(1000u, read_le32(block + 80));
  EXPECT_EQ(1000u, read_be32(block + 84));
  EXPECT_EQ(0, std::memcmp(block + 88, "%/E", 3));
  EXPECT_EQ(2048, read_be16(block + 130));
  EXPECT_EQ(20u, read_le32(block + 140));
  EXPECT_EQ(22u, read_be32(block + 148));
  EXPECT_EQ(34, block[156]);
  // Joliet text takes two bytes a character, so the name starting at byte 40 has its first letter
  // at 41.
  EXPECT_EQ('V', block[41]);
  EXPECT_EQ(1, block[881]);

  uint8_t catalog[2048] = {};
  boot_entry e;
  e.image_extent = 0x55;
  write_boot_catalog(catalog, e);
  uint16_t sum = 0;
  // The checksum word in the first 32 bytes is chosen so that all 16 words add up to zero modulo
  // 65536.
  for (int i = 0; i < 32; i += 2) sum = uint16_t(sum + read_le16(catalog + i));
  EXPECT_EQ(0, sum);
  EXPECT_EQ(0, std::memcmp(catalog + 4, "BOOTABLECD", 10));
  // Only the extent was set above, so the other values checked here come from the defaults of
  // boot_entry.
  EXPECT_EQ(0x88, catalog[32]);
  EXPECT_EQ(2, catalog[33]);
  EXPECT_EQ(0x7C0, read_le16(catalog + 34));
  EXPECT_EQ(6, catalog[36]);
  EXPECT_EQ(1, read_le16(catalog + 38));
  EXPECT_EQ(0x55u, read_le32(catalog + 40));

  uint8_t boot[2048] = {};
  write_boot_record(boot, 19);
  EXPECT_EQ(0, boot[0]);
  EXPECT_EQ(0, std::memcmp(boot + 7, "EL TORITO SPECIFICATION", 23));
  // The identifier ends at byte 29 (7 + 23 - 1), and zeros, not spaces, follow it.
  EXPECT_EQ(0, boot[30]);
  EXPECT_EQ(19u, read_le32(boot + 71));
}

}  // namespace
}  // namespace qr::disc::iso
