// Legacy tagged sets made by the independent writer read back whole: plain, compressed,
// enciphered, across volumes, and with damaged records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devices/legacy/foreign_tape_reader.h"
#include "devices/legacy/format_detector.h"
#include "devices/legacy/legacy_codes.h"
#include "devices/legacy/legacy_format.h"
#include "devices/legacy/tape_set_header.h"
#include "devices/legacy/tests/fixture_tools.h"
#include "devices/legacy/tests/tape_image_source.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::legacy {
namespace {

using testing::parse_item_stream;
using testing::python;
using testing::run;
using testing::shell_quoted;
using testing::stream_item;
using testing::tape_image_source;

// Checks the legacy set reader from end to end. Items described here are written to files, a
// Python script turns them into tape images, and foreign_tape_reader reads these back as one item
// stream that is parsed and compared with the originals. The usual order is open, then set_key for
// an enciphered set, then reads until the set ends or the next volume is wanted, which
// continue_volume then takes up. Small tapes built by hand cover damaged data. The skip and
// garbage_before fields count stray bytes placed behind and ahead of an item's record.
struct item_spec {
  std::string name;
  std::string data;
  bool directory = false;
  bool short_form = false;
  int skip = 0;
  int garbage_before = 0;
};

// Tests fill this by position, so the order of the fields matters: {true, "slot", 2, 8192} is a
// compressed, enciphered set with two blocks per volume and a block payload of 8192.
struct set_spec {
  bool compressed = false;
  // Null means no key at all. An empty string is still a key and marks the set as enciphered.
  const char* key = nullptr;
  int blocks_per_volume = 0;
  // Zero leaves the value out of the script's input, so the script uses its own default.
  int block_payload = 0;
};

// Packs 2 May 2003 in DOS form, with years counted from 1980: 23 << 9 | 5 << 5 | 2 = 11938.
constexpr uint16_t set_date = (2003 - 1980) << 9 | 5 << 5 | 2;
// DOS time counts seconds in steps of two, so this is 14:24:02.
constexpr uint16_t set_time = 14 << 11 | 24 << 5 | 1;

// Escapes quotes and backslashes only, which the item names need for their path separators.
// Control characters would pass unescaped, so text containing them belongs in an item's data,
// which travels in a file of its own.
std::string json_text(const std::string& text) {
  std::string out = "\"";
  for (char c : text) out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
  return out + "\"";
}

std::string mixed_data(size_t size, unsigned seed) {
  std::string data(size, '\0');
  uint32_t x = seed;
  for (size_t i = 0; i < size; ++i) {
    // The generator wraps at 32 bits and depends on the seed alone, so each call with the same
    // seed gives the same bytes. Tests rely on this when they call sample_items again to get the
    // expected data.
    x = x * 1103515245 + 12345;
    // Runs of text with noise between them, so the compressor finds strings at every range.
    data[i] = (i / 700) % 3 == 0 ? char(x >> 24) : "Quorkeeper legacy tape "[i % 23];
  }
  return data;
}

// Covers a directory, an empty file, a short-form record and two items of many kilobytes. Tests
// change entries by index, so reordering the list moves their damage to other items.
std::vector<item_spec> sample_items() {
  return {
      {"DOCS", "", true},
      {"DOCS\\readme.txt", "A short text item.\n"},
      {"DOCS\\big.bin", mixed_data(100000, 7)},
      {"empty.txt", ""},
      {"DOCS\\short.txt", "Short record form.", false, true},
      {"last.dat", mixed_data(40000, 11)},
  };
}

class LegacyReader : public ::testing::Test {
 protected:
  // Writes the set with the independent writer; returns the volume images.
  std::vector<std::string> write_set(const std::vector<item_spec>& items, const set_spec& set) {
    std::string json = "{\"out\": " + json_text(dir.path() + "/set") +
                       ", \"set_name\": \"Weekly set\", \"volume_name\": \"Monday\"" +
                       ", \"dos_date\": " + std::to_string(set_date) +
                       ", \"dos_time\": " + std::to_string(set_time) +
                       ", \"compressed\": " + (set.compressed ? "true" : "false") +
                       ", \"blocks_per_volume\": " + std::to_string(set.blocks_per_volume);
    if (set.key) json += ", \"key\": " + json_text(set.key);
    if (set.block_payload) json += ", \"block_payload\": " + std::to_string(set.block_payload);
    json += ", \"items\": [";
    for (size_t i = 0; i < items.size(); ++i) {
      const item_spec& item = items[i];
      // A directory has no data file and passes a bare JSON null. Other items, even empty ones,
      // pass a quoted path.
      std::string file = "null";
      if (!item.directory) {
        file = dir.path() + "/item" + std::to_string(i);
        testing::write_file(file, item.data);
        file = json_text(file);
      }
      // The item's index is added to the set's date and time, so each item carries its own stamp
      // and a mix-up between items shows. With six items the day reaches 7 and the seconds field
      // 6, so neither spills into the next field.
      json += std::string(i ? ", " : "") + "{\"name\": " + json_text(item.name) +
              ", \"file\": " + file + ", \"directory\": " + (item.directory ? "true" : "false") +
              ", \"short\": " + (item.short_form ? "true" : "false") +
              ", \"skip\": " + std::to_string(item.skip) +
              ", \"garbage_before\": " + std::to_string(item.garbage_before) +
              ", \"dos_date\": " + std::to_string(set_date + i) +
              ", \"dos_time\": " + std::to_string(set_time + i) + "}";
    }
    json += "]}";
    testing::write_file(dir.path() + "/set.json", json);
    bool ok = false;
    const std::string out =
        run(python("legacy_writer.py", shell_quoted(dir.path() + "/set.json")) + " 2>&1", &ok);
    EXPECT_TRUE(ok) << out;
    std::vector<std::string> volumes;
    // Volumes are numbered from 1, and the first missing number ends the list.
    for (int n = 1; std::filesystem::exists(dir.path() + "/set." + std::to_string(n) + ".tap"); ++n)
      volumes.push_back(dir.path() + "/set." + std::to_string(n) + ".tap");
    return volumes;
  }

  // Reads the whole item stream in pieces; the result that ended it goes to `last`.
  static std::string read_all(foreign_tape_reader& reader, size_t piece, int& last) {
    std::string stream;
    last = testing::read_stream(reader, piece, stream);
    return stream;
  }

  static void expect_items(const std::vector<stream_item>& got,
                           const std::vector<item_spec>& want) {
    // Stops this helper before it indexes past the end of got. The calling test carries on, as an
    // ASSERT returns only from the function it stands in.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(want[i].name);
      EXPECT_EQ(got[i].name, want[i].name);
      EXPECT_EQ(got[i].data, want[i].data);
      EXPECT_EQ(got[i].directory, want[i].directory);
      // Items written with a short record are also delivered in the long form, so one expectation
      // fits them all.
      EXPECT_EQ(got[i].form, record::long_form);
      EXPECT_EQ(got[i].dos_date, set_date + i);
      EXPECT_EQ(got[i].dos_time, set_time + i);
    }
  }

  qr::testing::temp_folder dir;
  foreign_read_settings settings;
};

TEST_F(LegacyReader, SetsReadBackWhole) {
  struct mode {
    const char* name;
    set_spec set;
    uint32_t status;
  };
  const mode modes[] = {
      {"plain", {}, status_foreign},
      {"compressed", {true}, status_foreign | status_compressed},
      {"enciphered", {false, "tape key 1"}, status_foreign | status_enciphered},
      {"both", {true, "another key"}, status_foreign | status_compressed | status_enciphered},
      // The key check stands in clear: the empty key opens it and the blocks are plain.
      {"empty key", {false, ""}, status_foreign | status_enciphered},
  };
  const auto items = sample_items();
  for (const mode& m : modes) {
    SCOPED_TRACE(m.name);
    const auto volumes = write_set(items, m.set);
    ASSERT_EQ(volumes.size(), 1u);
    tape_image_source source(volumes);

    uint8_t header[512] = {};
    header_out out{header, sizeof header};
    const auto found = detect_format(source, {}, out);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->format, format_legacy_tagged);
    EXPECT_STREQ(found->set_name, "Weekly set");
    EXPECT_STREQ(found->volume_name, "Monday");
    // The reader opens the set from the volume header, so detection has to leave the tape at its
    // start.
    EXPECT_EQ(source.position(), 0u);

    // Only the format's own bits go in. Open reads the volume header and adds the compressed and
    // enciphered bits.
    uint32_t status = format_status(found->format);
    foreign_tape_reader reader(source);
    ASSERT_TRUE(reader.open(found->format, status, settings));
    EXPECT_EQ(status, m.status);
    // Tests the pointer and not the text, so the empty key is handed over too.
    if (m.set.key) {
      EXPECT_TRUE(reader.set_key(m.set.key, std::strlen(m.set.key)));
    }
    EXPECT_TRUE(source.last_threaded());

    int last = -1;
    // An odd piece size splits records and data everywhere.
    const std::string stream = read_all(reader, 7777, last);
    EXPECT_EQ(last, read_end);
    expect_items(parse_item_stream(stream), items);
    // Starts at 1 to show that a read past the end sets the count to zero.
    size_t count = 1;
    uint8_t byte;
    EXPECT_EQ(reader.read(&byte, 1, count), read_end);
    EXPECT_EQ(count, 0u);
  }
}

TEST_F(LegacyReader, KeyIsCheckedBeforeUse) {
  const auto volumes = write_set(sample_items(), {true, "right key"});
  tape_image_source source(volumes);
  uint32_t status = status_foreign;
  foreign_tape_reader reader(source);
  ASSERT_TRUE(reader.open(format_legacy_tagged, status, settings));

  EXPECT_FALSE(reader.set_key("wrong key", 9));
  EXPECT_FALSE(reader.cipher().has_cipher());
  // The empty key fits only a check stored in clear, and this set's check is enciphered.
  EXPECT_FALSE(reader.set_key("", 0));
  // Without an accepted key an enciphered set is refused, not read as noise.
  uint8_t buffer[512];
  size_t count = 0;
  EXPECT_EQ(reader.read(buffer, sizeof buffer, count), read_failed);
  EXPECT_TRUE(source.logged("needs its key"));

  // Only the first 64 bytes of a key count.
  std::string long_key = "right key";
  // The refused read must not have used up any of the set: with the right key, the same reader
  // still delivers each item from the first one on.
  EXPECT_TRUE(reader.set_key(long_key.data(), long_key.size()));
  EXPECT_TRUE(reader.cipher().has_cipher());
  int last = -1;
  expect_items(parse_item_stream(read_all(reader, 32768, last)), sample_items());
}

TEST_F(LegacyReader, KeyWithoutALegacySetIsRefused) {
  // Nothing is on the tape and open was not called, so there is no volume header to check a key
  // against.
  tape_image_source source(std::vector<testing::tape_record>{});
  foreign_tape_reader reader(source);
  EXPECT_FALSE(reader.set_key("key", 3));
}

TEST_F(LegacyReader, RecordsOutOfStepAreFoundAgain) {
  auto items = sample_items();
  items[1].garbage_before = 1;    // one byte out of step
  items[3].garbage_before = 200;  // a longer stretch of noise
  items[2].skip = 5;              // bytes to pass between record and data
  items[4].skip = 3;
  const auto volumes = write_set(items, {});
  tape_image_source source(volumes);
  uint32_t status = status_foreign;
  foreign_tape_reader reader(source);
  ASSERT_TRUE(reader.open(format_legacy_tagged, status, settings));
  int last = -1;
  const std::string stream = read_all(reader, 1000, last);
  EXPECT_EQ(last, read_end);
  // The items must match what was written, so neither the noise nor the skipped bytes may reach
  // the stream.
  expect_items(parse_item_stream(stream), items);
}

TEST_F(LegacyReader, ChangerContinuesOnTheNextVolume) {
  const auto items = sample_items();
  // Two small blocks per volume spread the set over at least three volumes, so the reader has to
  // change tapes more than once, with compression and cipher both in use.
  const auto volumes = write_set(items, {true, "slot", 2, 8192});
  ASSERT_GE(volumes.size(), 3u);
  tape_image_source source(volumes, true);
  uint32_t status = status_foreign;
  foreign_tape_reader reader(source);
  ASSERT_TRUE(reader.open(format_legacy_tagged, status, settings));
  ASSERT_TRUE(reader.set_key("slot", 4));
  int last = -1;
  // With the changer on, the reader loads the following volumes itself. One read_all therefore
  // reaches read_end and the test does not have to call continue_volume.
  const std::string stream = read_all(reader, 65536, last);
  EXPECT_EQ(last, read_end);
  expect_items(parse_item_stream(stream), items);
  EXPECT_FALSE(source.last_threaded());  // continuation volumes are read without the thread

  // A later volume describes itself as the continuation of the set.
  tape_image_source second({volumes[1]});
  uint8_t header[512] = {};
  header_out out{header, sizeof header};
  const auto found = detect_format(second, {}, out);
  ASSERT_TRUE(found);
  // The second volume reports sequence number 1.
  EXPECT_EQ(found->media_sequence, 1);
  EXPECT_STREQ(reinterpret_cast<char*>(header + set_header::kind), set_header::kind_continuation);
}

TEST_F(LegacyReader, UserLoadsTheNextVolume) {
  const auto items = sample_items();
  const auto volumes = write_set(items, {false, nullptr, 2});
  ASSERT_EQ(volumes.size(), 3u);
  tape_image_source source(volumes);
  uint32_t status = status_foreign;
  foreign_tape_reader reader(source);
  ASSERT_TRUE(reader.open(format_legacy_tagged, status, settings));

  std::string stream;
  int last = -1;
  // The first volume is already loaded, so three volumes need two changes. The last one is read
  // after the loop, because it ends with read_end and not with a request for another volume.
  for (size_t volume = 1; volume < volumes.size(); ++volume) {
    stream += read_all(reader, 5000, last);
    ASSERT_EQ(last, read_next_volume);
    // The same volume again is not its continuation.
    EXPECT_TRUE(source.rewind());
    // Refusing the wrong volume must leave the reader's state intact, since the same reader goes
    // on with the right one just below.
    EXPECT_FALSE(reader.continue_volume(settings));
    ASSERT_TRUE(source.load_next());
    ASSERT_TRUE(reader.continue_volume(settings));
  }
  stream += read_all(reader, 5000, last);
  EXPECT_EQ(last, read_end);
  // The pieces are parsed only once they are joined, because an item may begin on one volume and
  // end on the next.
  expect_items(parse_item_stream(stream), items);
}

// A hand-made set: a volume header block and the given data blocks, then the set's end.
std::vector<testing::tape_record> hand_made_set(bool compressed,
                                                std::vector<std::vector<uint8_t>> blocks) {
  // Only the compression flag, the label and both copies of the tag are filled in, which is enough
  // for open to accept the volume. The set is not enciphered, so no key is needed.
  std::vector<uint8_t> header(1024, 0);
  header[volume::compressed] = compressed;
  std::memcpy(header.data() + volume::label, label_header, 4);
  std::memcpy(header.data() + volume::tag_1, legacy_tag, legacy_tag_size);
  std::memcpy(header.data() + volume::tag_2, legacy_tag, legacy_tag_size);
  std::vector<testing::tape_record> records{header};
  for (auto& block : blocks) records.emplace_back(std::move(block));
  records.emplace_back(std::nullopt);
  records.emplace_back(std::nullopt);
  return records;
}

TEST_F(LegacyReader, MalformedDataFails) {
  std::vector<uint8_t> negative(record::long_size, 0);
  const int32_t length = -5;
  std::memcpy(negative.data(), &length, 4);
  // Form and tag are valid, so the record is recognised and the negative length is the only thing
  // wrong with it.
  negative[record::form] = record::long_form;
  std::memcpy(negative.data() + record::tag, legacy_tag, legacy_tag_size);

  std::vector<uint8_t> oversized(64, 0);
  // The value is smaller than the whole 64-byte block, so a check against the block size alone
  // would let it through. It has to be compared with the bytes left after the length field.
  const int32_t stream = 60;  // more than the 52 bytes behind the length
  std::memcpy(oversized.data() + data_block::compressed_length, &stream, 4);

  struct damage_case {
    const char* name;
    bool compressed;
    std::vector<uint8_t> block;
    const char* message;
  };
  const damage_case cases[] = {
      {"negative length", false, negative, "Legacy tape format error"},
      {"compressed length beyond the block", true, oversized, "Invalid compressed format"},
      {"compressed block too short", true, std::vector<uint8_t>(6, 1), "Invalid compressed format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tape_image_source source(hand_made_set(c.compressed, {c.block}));
    uint32_t status = status_foreign;
    foreign_tape_reader reader(source);
    // Open looks at the volume header and succeeds. The damage shows only at the first read, which
    // fails and logs the message.
    ASSERT_TRUE(reader.open(format_legacy_tagged, status, settings));
    uint8_t buffer[1024];
    size_t count = 0;
    EXPECT_EQ(reader.read(buffer, sizeof buffer, count), read_failed);
    EXPECT_TRUE(source.logged(c.message));
  }
}

TEST_F(LegacyReader, OpenNeedsTheVolumeHeader) {
  std::vector<uint8_t> block(1024, 'x');
  tape_image_source source(std::vector<testing::tape_record>{block});
  // Starts with bits set to show that a failed open clears the status instead of leaving the
  // caller's value in place. The block is as large as the hand-made volume header but has neither
  // label nor tag.
  uint32_t status = status_foreign | status_compressed;
  foreign_tape_reader reader(source);
  EXPECT_FALSE(reader.open(format_legacy_tagged, status, settings));
  EXPECT_EQ(status, 0u);
}

}  // namespace
}  // namespace qr::legacy
