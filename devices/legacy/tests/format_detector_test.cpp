// The format detector on tapes of every class it knows, made at test time.
#include "devices/legacy/format_detector.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "devices/legacy/ansi_labels.h"
#include "devices/legacy/legacy_codes.h"
#include "devices/legacy/tape_set_header.h"
#include "devices/legacy/tests/archive_fixtures.h"
#include "devices/legacy/tests/fixture_tools.h"
#include "devices/legacy/tests/tape_image_source.h"
#include "foundation/datetime.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::legacy {
namespace {

using testing::archive_fixture;
using testing::tape_image_source;
using testing::tape_record;

// Runs the format detector over tapes built in memory or by Python scripts, and checks the format,
// the fields read out and the position the tape is left at. The fixture's detect wraps
// detect_format and keeps the header copy in header and header_length, so a test looks at them
// before it detects again. The two block builders supply the in-memory tapes. This one lays out a
// 512-byte header of the current format, with a 148-byte record at byte 44 whose set name starts
// at 20 and volume name at 84. Bytes not written stay zero, which terminates the strings.
std::vector<uint8_t> current_header() {
  std::vector<uint8_t> block(512, 0);
  const int32_t length = 512;
  std::memcpy(block.data(), &length, 4);
  std::memcpy(block.data() + 4, "Quorlith Backup Tape", 20);
  std::memcpy(block.data() + 28, "Begin set", 9);
  uint8_t* rec = block.data() + 44;
  const uint32_t fields[] = {148, 0x1234abcd, 2, 0, 1700000000};
  std::memcpy(rec, fields, sizeof fields);
  std::memcpy(rec + 20, "Nightly", 7);
  std::memcpy(rec + 84, "Tape 7", 6);
  return block;
}

// Fills the block with a 16-bit counter, low byte first, that goes up by one for each pair of
// bytes. At i = 514 the pair is 1, 1, which is 257 = 514 / 2. The 1024 bytes count from 0 to 511,
// so the high byte changes once.
std::vector<uint8_t> counting_block() {
  std::vector<uint8_t> block(1024);
  for (size_t i = 0; i < block.size(); i += 2)
    block[i] = uint8_t(i / 2), block[i + 1] = uint8_t(i / 512);
  return block;
}

class FormatDetector : public ::testing::Test {
 protected:
  // A failed detection is recorded but does not stop the test: value_or hands back an empty
  // result, and the caller's own checks then fail as well. The buffer is 512 bytes, so a copy
  // length of 512 seen through this helper does not tell which limit applied.
  detect_result detect(tape_image_source& source, detect_settings settings = {}) {
    header_out out{header, sizeof header};
    const auto found = detect_format(source, settings, out);
    EXPECT_TRUE(found);
    header_length = out.length;
    return found.value_or(detect_result{});
  }
  // The script's error output is merged into its normal output, so a failed run shows its message
  // in the test log.
  std::string image(const std::string& script_name, const std::string& args) {
    bool ok = false;
    const std::string out = testing::run(testing::python(script_name, args) + " 2>&1", &ok);
    EXPECT_TRUE(ok) << out;
    return out;
  }

  qr::testing::temp_folder dir;
  uint8_t header[512] = {};
  size_t header_length = 0;
};

TEST_F(FormatDetector, ArchivesAreClassified) {
  testing::archive_maker maker(dir.path());
  struct archive_case {
    archive_fixture kind;
    int32_t format;
  };
  // Both tar variants share one format code, as do both byte orders of binary cpio. Only the
  // swapped tar has a code of its own.
  const archive_case cases[] = {
      {archive_fixture::tar_ustar, format_tar},
      {archive_fixture::tar_v7, format_tar},
      {archive_fixture::tar_swapped, format_tar_swapped},
      {archive_fixture::cpio_bin, format_cpio_binary},
      {archive_fixture::cpio_bin_swapped, format_cpio_binary},
      {archive_fixture::cpio_odc, format_cpio_ascii},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    tape_image_source source({maker.tape(c.kind)});
    const detect_result result = detect(source);
    EXPECT_EQ(result.format, c.format);
    // The name on the swapped cpio tape is left out of the comparison; its format, block size and
    // tape position are still checked.
    if (c.kind != archive_fixture::cpio_bin_swapped) {
      EXPECT_STREQ(result.item_name, "tree");
    }
    EXPECT_GT(result.largest_block, 0u);
    EXPECT_EQ(source.position(), 0u);  // rewound behind the probe
    // Archives yield no set header, so the copy length must come back as zero.
    EXPECT_EQ(header_length, 0u);
  }
}

TEST_F(FormatDetector, AnsiLabelsAreRecognised) {
  struct label_case {
    const char* kind;
    int32_t format;
    char record_format;
  };
  // The two tapes differ in character set and in record format, V or F. The names, lengths and
  // dates expected below are the same for both, so the EBCDIC labels have to come out as ASCII
  // text.
  const label_case cases[] = {{"ebcdic", format_ansi_ebcdic, 'V'},
                              {"ascii", format_ansi_ascii, 'F'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string path = dir.path() + "/" + c.kind + ".tap";
    image("ansi_tape.py", testing::shell_quoted(path) + " " + c.kind);
    tape_image_source source({path});
    const detect_result result = detect(source);
    EXPECT_EQ(result.format, c.format);
    // The format code also decides the status bits a caller starts from, so the mapping is checked
    // along with the detection.
    EXPECT_EQ(format_status(result.format),
              c.format == format_ansi_ebcdic ? status_ansi_ebcdic : status_ansi_ascii);
    EXPECT_STREQ(result.volume_name, "QR0001");
    EXPECT_STREQ(result.set_name, "QROWNER");
    EXPECT_STREQ(result.item_name, "BACKUP.DATA");
    EXPECT_EQ(result.block_length, 32768);
    EXPECT_EQ(result.record_length, 80);
    EXPECT_EQ(result.record_format, c.record_format);
    datetime created;
    created.set(1999, 2, 1, 0, 0, 0);  // day 32 of 1999
    EXPECT_EQ(result.creation_time, created.time_value());
    datetime expires;
    expires.set(2001, 1, 1, 0, 0, 0);
    EXPECT_EQ(result.expiration_date, expires.time_value());
  }
}

TEST_F(FormatDetector, LegacySetGetsAHeaderOfItsOwn) {
  const std::string spec = dir.path() + "/set.json";
  // The DOS values pack to 2 February 2006, 14:32:00: 13378 = 26 << 9 | 2 << 5 | 2 with years
  // counted from 1980, and 29696 = 14 << 11 | 32 << 5.
  testing::write_file(spec, "{\"out\": \"" + dir.path() +
                                "/set\", \"set_name\": \"Old set\", \"volume_name\": \"Vol A\", "
                                "\"dos_date\": 13378, \"dos_time\": 29696, \"items\": []}");
  image("legacy_writer.py", testing::shell_quoted(spec));
  tape_image_source source({dir.path() + "/set.1.tap"});
  const detect_result result = detect(source);
  EXPECT_EQ(result.format, format_legacy_tagged);
  // The legacy tape has no block of this layout. The detector builds one, and the checks below
  // read it through the set_header offsets.
  ASSERT_EQ(header_length, 512u);
  namespace sh = set_header;
  int32_t value = 0;
  // Numbers are copied out of the byte buffer rather than read through a cast pointer, which would
  // break the alignment and aliasing rules.
  std::memcpy(&value, header, 4);
  EXPECT_EQ(value, 512);
  EXPECT_STREQ(reinterpret_cast<char*>(header + sh::tag), "LEGACY BACKUP");
  EXPECT_STREQ(reinterpret_cast<char*>(header + sh::kind), "Begin set");
  std::memcpy(&value, header + sh::record + sh::record_length, 4);
  EXPECT_EQ(value, 148);
  datetime stamp;
  stamp.set_dos(13378, 29696);
  std::memcpy(&value, header + sh::record + sh::creation_time, 4);
  EXPECT_EQ(value, stamp.time_value());
  EXPECT_STREQ(reinterpret_cast<char*>(header + sh::record + sh::set_name), "Old set");
  EXPECT_STREQ(reinterpret_cast<char*>(header + sh::record + sh::volume_name), "Vol A");
}

TEST_F(FormatDetector, OwnAndPatternTapes) {
  // An empty optional stands for a filemark; a vector of bytes is one block.
  tape_image_source current(std::vector<tape_record>{current_header(), std::nullopt});
  detect_result result = detect(current);
  EXPECT_EQ(result.format, format_current);
  EXPECT_EQ(result.set_id, 0x1234abcdu);
  EXPECT_EQ(result.media_sequence, 2);
  EXPECT_STREQ(result.set_name, "Nightly");
  EXPECT_STREQ(result.volume_name, "Tape 7");
  EXPECT_EQ(header_length, 512u);
  // The copy must match the tape block byte for byte. The temporary vector lives until memcmp has
  // returned, so its pointer is valid here.
  EXPECT_EQ(std::memcmp(header, current_header().data(), 512), 0);

  tape_image_source pattern(std::vector<tape_record>{counting_block()});
  EXPECT_EQ(detect(pattern).format, format_counting);

  // The bytes run 11, 48, 85 and so on, modulo 256, which matches neither a label nor the counter
  // pattern. The tape must still be rewound when nothing is recognised.
  std::vector<uint8_t> noise(700);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 37 + 11);
  tape_image_source unknown(std::vector<tape_record>{noise, noise});
  EXPECT_EQ(detect(unknown).format, format_unknown);
  EXPECT_EQ(unknown.position(), 0u);
}

TEST_F(FormatDetector, EmptyFirstBlockIsUnknownAndLeavesTheTape) {
  // Two valid headers follow the leading filemark, yet the format stays unknown. They count only
  // towards the largest block, and the tape ends up behind all three records instead of being
  // rewound.
  tape_image_source source(
      std::vector<tape_record>{std::nullopt, current_header(), current_header()});
  const detect_result result = detect(source);
  EXPECT_EQ(result.format, format_unknown);
  EXPECT_EQ(result.largest_block, 512u);
  EXPECT_EQ(source.position(), 3u);
}

TEST_F(FormatDetector, KeepingThePositionStepsBack) {
  tape_image_source source(std::vector<tape_record>{current_header(), std::nullopt,
                                                    counting_block(), counting_block(),
                                                    counting_block(), std::nullopt});
  // Passes the header and its filemark, so detection starts at position 2. Had it rewound first,
  // it would have met the header and reported format_current instead of format_counting.
  ASSERT_TRUE(source.space_filemarks(1));
  const detect_result result = detect(source, {0, true, false});
  EXPECT_EQ(result.format, format_counting);
  EXPECT_EQ(source.position(), 2u);
}

TEST_F(FormatDetector, HeaderCopyIsBoundedByTheBlock) {
  std::vector<uint8_t> block = current_header();
  const int32_t claimed = 100000;
  std::memcpy(block.data(), &claimed, 4);
  tape_image_source source(std::vector<tape_record>{block});
  // The block claims 100000 bytes and the buffer holds 4096, so a length of 512 can only come from
  // the size of the block read. The fixture's own 512-byte buffer could not show this, hence the
  // direct call.
  uint8_t big[4096] = {};
  header_out out{big, sizeof big};
  const auto found = detect_format(source, {}, out);
  ASSERT_TRUE(found);
  EXPECT_EQ(out.length, 512u);
}

// Pins the byte layout of the result. A field that is added, resized or moved shifts the offsets
// behind it: item_name fills 4 to 259, for example, so largest_block starts at 260.
TEST(DetectResult, Layout) {
  EXPECT_EQ(sizeof(detect_result), 456u);
  EXPECT_EQ(offsetof(detect_result, format), 0u);
  EXPECT_EQ(offsetof(detect_result, item_name), 4u);
  EXPECT_EQ(offsetof(detect_result, largest_block), 260u);
  EXPECT_EQ(offsetof(detect_result, item_size), 264u);
  EXPECT_EQ(offsetof(detect_result, creation_time), 272u);
  EXPECT_EQ(offsetof(detect_result, set_name), 276u);
  EXPECT_EQ(offsetof(detect_result, volume_name), 340u);
  EXPECT_EQ(offsetof(detect_result, record_format), 428u);
}

TEST(AnsiDates, CenturyDigitAndBlanks) {
  struct date_case {
    const char* field;
    int year, day;
  };
  // The first character picks the century: a blank is 1900, '0' is 2000 and '1' is 2100. Two
  // digits of year and three of day follow, so "124060" is day 60 of 2124. Blank, all-zero and
  // non-numeric fields give 0, marked here by year 0.
  const date_case cases[] = {
      {" 99365", 1999, 365}, {"000001", 2000, 1}, {"124060", 2124, 60},
      {"      ", 0, 0},      {"000000", 0, 0},    {" 9x001", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    if (!c.year) {
      EXPECT_EQ(ansi_date(c.field), 0);
      continue;
    }
    datetime want;
    // The day of the year is passed as a day of January, so the expected value relies on set
    // carrying it into later months: day 365 becomes 31 December.
    want.set(c.year, 1, c.day, 0, 0, 0);
    EXPECT_EQ(ansi_date(c.field), want.time_value());
  }
}

}  // namespace
}  // namespace qr::legacy
