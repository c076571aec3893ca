// The bundle stream written through the writer and read back: block sizes, padding, the end
// block's and the volume header's bytes, the key check, resynchronisation after damage in the
// first item and its refusal later, and a device that stops taking data.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/bundle/bundle_stream.h"
#include "engine/bundle/tests/memory_device.h"
#include "foundation/job_log.h"
#include "foundation/results.h"

namespace qr::bundle {
namespace {

using testing::memory_device;

struct parsed_block {
  block_header header;
  std::vector<uint8_t> payload;
};

// An independent reading of the bytes: header words little-endian, then the payload.
std::vector<parsed_block> parse(const std::vector<uint8_t>& bytes) {
  std::vector<parsed_block> out;
  size_t at = 0;
  while (at + header_size <= bytes.size()) {
    auto word = [&](size_t i) { return uint16_t(bytes[at + i] | bytes[at + i + 1] << 8); };
    parsed_block b{{word(0), word(2), word(4), word(6)}, {}};
    at += header_size;
    b.payload.assign(bytes.begin() + long(at), bytes.begin() + long(at + b.header.size));
    at += b.header.size;
    out.push_back(std::move(b));
  }
  return out;
}

std::vector<uint8_t> pattern(size_t n, uint8_t seed = 7) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 31 + seed + (i >> 9));
  return v;
}

volume_fields fields() { return {0, "C:\\WINDOWS", "5f3a9c01"}; }

// Writes a volume header, one item with `body` and the end.
std::vector<uint8_t> one_item_set(const std::vector<uint8_t>& body, const char* key = nullptr) {
  memory_device device;
  bundle_stream s(device, true);
  if (key) s.set_key(key);
  s.write_volume_header(fields());
  s.index_line("<file name=\"a.txt\">");
  s.begin_item("$raw$file://C:\\data\\a.txt");
  s.write_data(body.data(), body.size());
  s.end_item();
  EXPECT_EQ(s.finish(), result_ok);
  return device.bytes;
}

// The data of the item the stream is in, read to its end block.
std::vector<uint8_t> item_body(bundle_stream& r) {
  std::vector<uint8_t> back;
  uint8_t buffer[max_payload];
  for (int n; (n = r.read_block(buffer, sizeof buffer, false)) > 0;)
    back.insert(back.end(), buffer, buffer + n);
  return back;
}

// A set of three items "a", "b" and "c", each with its catalogue line and a body of `body`
// bytes of its own pattern; enciphered when `key` is not empty.
std::vector<uint8_t> three_item_set(size_t body, const char* key = "") {
  memory_device writer;
  bundle_stream s(writer, true);
  s.set_key(key);
  s.write_volume_header(fields());
  for (const char* n : {"a", "b", "c"}) {
    s.index_line((std::string("<file name=\"") + n + "\" path=\"C:\\" + n + "\" fsize=\"" +
                  std::to_string(body) + "\">").c_str());
    s.begin_item(std::string("$raw$file://C:\\") + n);
    const std::vector<uint8_t> bytes = pattern(body, uint8_t(*n));
    s.write_data(bytes.data(), bytes.size());
    s.end_item();
  }
  EXPECT_EQ(s.finish(), result_ok);
  return writer.bytes;
}

// Where the n-th block (from 0) with `tag` starts; 0 when there is none.
size_t block_start(const std::vector<uint8_t>& bytes, uint16_t tag, int n) {
  size_t at = 0;
  for (const parsed_block& b : parse(bytes)) {
    if (b.header.tag == tag && n-- == 0) return at;
    at += header_size + b.header.size;
  }
  return 0;
}

// The items a reading stream of a three_item_set finds, by their last letter, and whether the
// body of each came back whole (when `read_bodies`; else the bodies are passed by).
struct items_found {
  std::vector<std::string> names;
  std::vector<bool> whole;
};
items_found read_items(bundle_stream& r, size_t body, bool read_bodies = true) {
  items_found found;
  for (unistr name; r.next_item(name, false) == 0;) {
    found.names.push_back(name.str().substr(name.str().size() - 1));
    if (read_bodies) found.whole.push_back(item_body(r) == pattern(body, uint8_t(found.names.back()[0])));
  }
  return found;
}

TEST(BundleStream, EndBlockAndVolumeHeaderBytes) {
  const std::vector<uint8_t> bytes = one_item_set({});
  ASSERT_GE(bytes.size(), 1032u + 12u);
  const uint8_t volume_head[] = {0x4E, 0x56, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(bytes.data(), volume_head, 8), 0);
  const std::string text(reinterpret_cast<const char*>(bytes.data() + 8));
  EXPECT_EQ(text, "[[[[ v7.1 dr=0\n windir=C:\\WINDOWS\n id=5f3a9c01\n");
  for (size_t i = 8 + text.size(); i < 8 + 1024; ++i) ASSERT_EQ(bytes[i], 0) << i;
  const uint8_t end[] = {0x45, 0x21, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5D, 0x5D, 0x5D, 0x5D};
  EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - 12, end, 12), 0);
}

TEST(BundleStream, ItemFramingAndBlockSizes) {
  // A zero-length body writes no data block; 70000 bytes give 32768, 32768 and 4464.
  struct size_case {
    size_t body;
    std::vector<uint16_t> data_sizes;
  } cases[] = {{0, {}}, {40000, {32768, 7232}}, {70000, {32768, 32768, 4464}}};
  for (const size_case& c : cases) {
    const auto blocks = parse(one_item_set(pattern(c.body)));
    std::vector<uint16_t> tags, sizes;
    for (const parsed_block& b : blocks) {
      tags.push_back(b.header.tag);
      if (b.header.tag == tag_data) sizes.push_back(b.header.size);
    }
    EXPECT_EQ(sizes, c.data_sizes) << c.body;
    ASSERT_GE(tags.size(), 7u);
    EXPECT_EQ(tags[0], tag_volume);
    EXPECT_EQ(tags[1], tag_index);
    EXPECT_EQ(tags[2], tag_index);  // "<data>"
    EXPECT_EQ(tags[3], tag_item_begin);
    EXPECT_EQ(tags[tags.size() - 3], tag_item_end);
    EXPECT_EQ(tags[tags.size() - 2], tag_index);  // "</data>"
    EXPECT_EQ(tags.back(), tag_end);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(blocks[3].payload.data())),
              "$raw$file://C:\\data\\a.txt");
    EXPECT_EQ(blocks[3].payload.size(), 26u);  // the name and its NUL
  }
}

TEST(BundleStream, TextBlocksEndWithTheirNulAndLongOnesAreCutAtTheLimit) {
  // Lengths around the limit: a text of the limit's length is written whole; a longer one is
  // cut there, with the NUL after the last byte kept.
  for (const size_t length : {size_t(0), size_t(1), bundle_stream::max_index_line - 1,
                              bundle_stream::max_index_line, bundle_stream::max_index_line + 1,
                              bundle_stream::max_index_line + 5000}) {
    SCOPED_TRACE(length);
    std::string text(length, 'x');
    for (size_t i = 0; i < length; ++i) text[i] = char('a' + i % 26);
    memory_device device;
    bundle_stream s(device, true);
    s.write_volume_header(fields());
    s.index_line(text.c_str());
    s.begin_item(text);
    s.end_item();
    ASSERT_EQ(s.finish(), result_ok);
    const size_t kept = std::min(length, bundle_stream::max_index_line);
    const std::vector<uint8_t> expected = [&] {
      std::vector<uint8_t> v(text.begin(), text.begin() + long(kept));
      v.push_back(0);
      return v;
    }();
    const auto blocks = parse(device.bytes);
    ASSERT_GE(blocks.size(), 4u);
    EXPECT_EQ(blocks[1].header.tag, tag_index);
    EXPECT_EQ(blocks[1].payload, expected);
    EXPECT_EQ(blocks[3].header.tag, tag_item_begin);
    EXPECT_EQ(blocks[3].payload, expected);
  }
}

TEST(BundleStream, EncipheredBlocksArePaddedAndReadBack) {
  struct pad_case {
    size_t body;
    uint16_t last_size, last_pad;
  } cases[] = {{40000, 7232, 0}, {32768 + 7233, 7240, 7}, {5, 8, 3}};
  for (const pad_case& c : cases) {
    const std::vector<uint8_t> body = pattern(c.body);
    const std::vector<uint8_t> bytes = one_item_set(body, "secret key");
    const auto blocks = parse(bytes);
    const parsed_block* last_data = nullptr;
    for (const parsed_block& b : blocks) {
      if (b.header.tag == tag_data) {
        EXPECT_EQ(b.header.enc, 1);
        last_data = &b;
      } else if (b.header.tag == tag_item_end) {
        EXPECT_EQ(b.header.size, 0);
        EXPECT_EQ(b.header.enc, 1);
        EXPECT_EQ(b.header.pad, 0);
      } else {
        EXPECT_EQ(b.header.enc, 0);
      }
    }
    ASSERT_NE(last_data, nullptr);
    EXPECT_EQ(last_data->header.size, c.last_size) << c.body;
    EXPECT_EQ(last_data->header.pad, c.last_pad) << c.body;

    // The volume header's key check: "ek=" and 16 lower-case hexadecimal digits.
    const std::string text(reinterpret_cast<const char*>(blocks[0].payload.data()));
    const size_t ek = text.find(" ek=");
    ASSERT_NE(ek, std::string::npos);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef", ek + 4), ek + 20);

    memory_device device;
    device.bytes = bytes;
    bundle_stream r(device, false);
    r.set_key("secret key");
    unistr name;
    ASSERT_EQ(r.next_item(name, false), 0);
    EXPECT_EQ(item_body(r), body) << c.body;
    EXPECT_EQ(r.current().tag, tag_item_end);
    EXPECT_TRUE(r.saw_enciphered());
  }
}

TEST(BundleStream, WrongKeyFindsNoItem) {
  memory_device device;
  device.bytes = one_item_set(pattern(100), "right");
  bundle_stream r(device, false);
  r.set_key("wrong");
  unistr name;
  EXPECT_EQ(r.next_item(name, false), 1);
  EXPECT_TRUE(r.ended());
}

TEST(BundleStream, ShortBufferGetsThePayloadStartAndTheFullLength) {
  memory_device device;
  {
    bundle_stream w(device, true);
    w.write_data("abcde", 5);
    w.finish();
  }
  bundle_stream r(device, false);
  char small[3] = {};
  EXPECT_EQ(r.read_block(small, sizeof small, false), 5);
  EXPECT_EQ(std::string(small, 3), "abc");
  EXPECT_EQ(r.read_block(nullptr, 0, false), 0);
  EXPECT_TRUE(r.ended());
  EXPECT_EQ(r.read_block(small, sizeof small, false), 0);  // ended: the device is not asked
  EXPECT_EQ(device.read_at, device.bytes.size());
}

TEST(BundleStream, IndexLinesGoToTheFeedOnImport) {
  memory_device device;
  device.bytes = one_item_set(pattern(10));
  bundle_stream r(device, false);
  std::vector<std::string> lines;
  r.set_index_feed([&](const char* line) { lines.push_back(line); });
  unistr name;
  ASSERT_EQ(r.next_item(name, true), 0);
  EXPECT_EQ(name, "$raw$file://C:\\data\\a.txt");
  EXPECT_EQ(lines, (std::vector<std::string>{"<file name=\"a.txt\">", "<data>"}));
  EXPECT_EQ(r.source_windir(), "C:\\WINDOWS");
  EXPECT_EQ(r.next_item(name, true), 1);
  EXPECT_EQ(lines.back(), "</data>");
}

// An item's name as text is what the wide name gives back, malformed sequences included.
TEST(BundleStream, ItemNameAsTextIsTheWideNamesText) {
  for (const char* stored : {"$raw$file://C:\\data\\a.txt", "C:\\\xC3\x9C" "ber\\\xE2\x82\xAC.txt",
                             "cut \xC3(", "\xFF\xFE", ""}) {
    memory_device device;
    {
      bundle_stream w(device, true);
      w.begin_item(stored);
      w.end_item();
      w.finish();
    }
    std::string text;
    {
      bundle_stream r(device, false);
      ASSERT_EQ(r.next_item(text, false), 0) << stored;
    }
    device.read_at = 0;
    bundle_stream r(device, false);
    unistr wide;
    ASSERT_EQ(r.next_item(wide, false), 0);
    EXPECT_EQ(text, wide.str()) << stored;
  }
}

// A set whose first block header is damaged, followed by noise and then a good item.
std::vector<uint8_t> damaged_start(uint16_t size, uint16_t pad) {
  // The header, then decoys: "H" followed by something else, and an "H{" whose size is too
  // large.
  std::vector<uint8_t> bytes = {'#', '#', uint8_t(size), uint8_t(size >> 8), 0, 0, uint8_t(pad), 0,
                                'x', 'H', 'y', 'H', '{', 0x00, 0x08, 0, 0, 0, 0, 'q'};
  const std::vector<uint8_t> good = one_item_set(pattern(50));
  bytes.insert(bytes.end(), good.begin() + 8 + 1024, good.end());  // from the index lines on
  return bytes;
}

// Damage before the first item is scanned past to the item, and said: one error for the
// bytes skipped.
TEST(BundleStream, FirstSearchResynchronisesAfterDamageAndSaysSo) {
  struct damage_case {
    uint16_t size, pad;
  } cases[] = {{40000, 0}, {16, 9}, {4, 6}};
  for (const damage_case& c : cases) {
    memory_device device;
    device.bytes = damaged_start(c.size, c.pad);
    const int errors_before = log_error_count();
    bundle_stream r(device, false);
    unistr name;
    ASSERT_EQ(r.next_item(name, false), 0) << c.size << " " << c.pad;
    EXPECT_EQ(name, "$raw$file://C:\\data\\a.txt");
    uint8_t buffer[64];
    EXPECT_EQ(r.read_block(buffer, sizeof buffer, false), 50);
    EXPECT_EQ(log_error_count() - errors_before, 1) << c.size << " " << c.pad;
  }
}

// The same damage after the first item is scanned past as well: the item after it is read.
TEST(BundleStream, DamageAfterTheFirstItemIsScannedPast) {
  std::vector<uint8_t> bytes = one_item_set(pattern(50));
  bytes.resize(bytes.size() - 12);  // drop the end block
  const std::vector<uint8_t> tail = damaged_start(40000, 0);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  memory_device device;
  device.bytes = bytes;
  const int errors_before = log_error_count();
  bundle_stream r(device, false);
  unistr name;
  ASSERT_EQ(r.next_item(name, false), 0);
  ASSERT_EQ(r.next_item(name, false), 0);
  EXPECT_EQ(item_body(r), pattern(50));
  EXPECT_EQ(r.next_item(name, false), 1);
  EXPECT_TRUE(r.ended());
  EXPECT_FALSE(r.cut_short());
  EXPECT_EQ(log_error_count() - errors_before, 1);
}

// Damage inside an item ends that item's data where it is; the next search scans on from it
// and finds the item after. A block whose tag the format never writes is damage too, and so
// is a header that lost its item begin: that item is named as lost, as its catalogue line
// was read. Bytes lost from inside a body, so that its last block takes its end block (and
// the line after it) for data, leave the blocks after it in line: the item breaks off without
// its end, which is damage, and the next item is read from where it stands.
TEST(BundleStream, DamageInsideAnItemEndsItAndTheNextItemIsFound) {
  const std::vector<uint8_t> whole_set = three_item_set(70000);
  auto nth = [&](uint16_t tag, int n) { return block_start(whole_set, tag, n); };
  struct damage_case {
    const char* label;
    size_t at;         // the byte damaged
    uint8_t value;
    std::vector<std::string> items;  // the items found, each with its body whole or not
    std::vector<bool> whole;
    size_t lost = 0;  // bytes deleted at `at` instead
  } cases[] = {
      {"a data block's size", nth(tag_data, 1) + 3, 0x90, {"a", "b", "c"}, {false, true, true}},
      {"8 bytes lost from a body's last block", nth(tag_data, 2) + 100, 0, {"a", "b", "c"},
       {false, true, true}, 8},
      {"24 bytes lost from a body's last block", nth(tag_data, 2) + 100, 0, {"a", "b", "c"},
       {false, true, true}, 24},
      {"a data block's tag", nth(tag_data, 1), 'x', {"a", "b", "c"}, {false, true, true}},
      {"an item begin's tag", nth(tag_item_begin, 1), 'x', {"a", "c"}, {true, true}},
      {"an item begin's size", nth(tag_item_begin, 1) + 3, 0x90, {"a", "c"}, {true, true}},
  };
  for (const damage_case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_NE(c.at, 0u);
    memory_device device;
    device.bytes = whole_set;
    if (c.lost > 0)
      device.bytes.erase(device.bytes.begin() + long(c.at), device.bytes.begin() + long(c.at + c.lost));
    else
      device.bytes[c.at] = c.value;
    const int errors_before = log_error_count();
    bundle_stream r(device, false);
    const items_found found = read_items(r, 70000);
    EXPECT_EQ(found.names, c.items);
    EXPECT_EQ(found.whole, c.whole);
    EXPECT_FALSE(r.cut_short());
    // The skip, and the item lost with it.
    EXPECT_EQ(log_error_count() - errors_before, c.items.size() == 3 ? 1 : 2);
  }
}

// A restore of chosen items starts reading where the catalogue stored the first, inside the
// data of the items before it: what lies up to the next item is read past without a word,
// from any place inside a data block's payload, in a plain set and an enciphered one. Damage
// after that first item is still said, with the item it took.
TEST(BundleStream, AReadingStartedInsideTheSetSaysNothingUpToItsFirstItem) {
  for (const char* key : {"", "inside"}) {
    SCOPED_TRACE(*key != 0 ? "enciphered" : "plain");
    const std::vector<uint8_t> whole_set = three_item_set(70000, key);
    const size_t second_data = block_start(whole_set, tag_data, 1);
    const size_t c_begin = block_start(whole_set, tag_item_begin, 2);
    for (size_t into : {size_t(0), size_t(3), size_t(5000), size_t(32767)})
      for (const bool damaged : {false, true}) {
        const size_t start = second_data + header_size + into;
        SCOPED_TRACE("from " + std::to_string(start) + (damaged ? ", c's item begin damaged" : ""));
        memory_device device;
        device.bytes.assign(whole_set.begin() + long(start), whole_set.end());
        if (damaged) device.bytes[c_begin - start] = 'x';
        const int errors_before = log_error_count();
        bundle_stream r(device, false);
        r.set_key(key);
        r.start_at(int64_t(start));
        const items_found found = read_items(r, 70000);
        const std::vector<std::string> expected =
            damaged ? std::vector<std::string>{"b"} : std::vector<std::string>{"b", "c"};
        EXPECT_EQ(found.names, expected);
        EXPECT_EQ(found.whole, std::vector<bool>(found.names.size(), true));
        EXPECT_FALSE(r.cut_short());
        // The skip at c's begin, and c named as lost.
        EXPECT_EQ(log_error_count() - errors_before, damaged ? 2 : 0);
      }
  }
}

// A data block whose size grew but stays within the format's takes the blocks after it for
// its payload: the next item's catalogue line and begin among them. The damage shows only at
// the header after, and the scan then starts again inside that payload, so the next item is
// read, whether the first item's body was read or passed by, in a plain set and an enciphered
// one (whose payload is kept as stored, not as deciphered).
TEST(BundleStream, AnOverlongDataBlockDoesNotHideTheNextItem) {
  for (const char* key : {"", "overlong"}) {
  SCOPED_TRACE(*key != 0 ? "enciphered" : "plain");
  const std::vector<uint8_t> whole_set = three_item_set(3000, key);
  auto nth = [&](uint16_t tag, int n) { return block_start(whole_set, tag, n); };
  const size_t first_data = nth(tag_data, 0);
  struct growth_case {
    const char* label;
    size_t ends_at;  // where the grown payload ends
  } cases[] = {
      {"into the next file's catalogue line", nth(tag_index, 2) + header_size + 10},
      {"into the next item's begin", nth(tag_item_begin, 1) + header_size + 5},
      {"into the next item's body", nth(tag_data, 1) + header_size + 1001},
      // More than the set holds after it: the items after it are there all the same.
      {"past the set's end", first_data + header_size + max_payload - 8},
  };
  for (const growth_case& c : cases)
    for (const bool read_bodies : {true, false}) {
      SCOPED_TRACE(std::string(c.label) + (read_bodies ? ", bodies read" : ", bodies passed by"));
      memory_device device;
      device.bytes = whole_set;
      // An enciphered block's size stays whole cipher blocks, or its header would be damaged.
      const size_t size = (c.ends_at - first_data - header_size + (*key != 0 ? 7 : 0)) & ~size_t(*key != 0 ? 7 : 0);
      ASSERT_LE(size, size_t(max_payload));
      device.bytes[first_data + 2] = uint8_t(size);
      device.bytes[first_data + 3] = uint8_t(size >> 8);
      const int errors_before = log_error_count();
      bundle_stream r(device, false);
      r.set_key(key);
      const items_found found = read_items(r, 3000, read_bodies);
      EXPECT_EQ(found.names, (std::vector<std::string>{"a", "b", "c"}));
      if (read_bodies) {
        EXPECT_EQ(found.whole, (std::vector<bool>{false, true, true}));
      }
      EXPECT_FALSE(r.cut_short());
      EXPECT_EQ(log_error_count() - errors_before, 1);  // the skip
    }
  }
}

TEST(BundleStream, TruncatedInputEndsTheStream) {
  const std::vector<uint8_t> whole = one_item_set(pattern(3000));
  for (const int reading : {0, 1, 2})
  for (size_t cut : {size_t(3), size_t(8 + 500), whole.size() - 40}) {
    SCOPED_TRACE(reading == 0 ? "ring reads" : reading == 1 ? "large reads" : "read ahead");
    memory_device device;
    device.stops_at_medium_end = reading > 0;
    device.reads_in_medium = reading == 2;
    device.bytes.assign(whole.begin(), whole.begin() + long(cut));
    bundle_stream r(device, false);
    unistr name;
    uint8_t buffer[max_payload];
    if (r.next_item(name, false) == 0)
      while (r.read_block(buffer, sizeof buffer, false) > 0) {
      }
    EXPECT_EQ(r.next_item(name, false), 1) << cut;
    EXPECT_TRUE(r.ended()) << cut;
    EXPECT_TRUE(r.cut_short()) << cut;
  }
}

// Input that stops where a block would begin is a set cut short too, logged as an error once;
// a set read to its end block is whole.
TEST(BundleStream, InputStoppingBetweenBlocksBeforeTheEndIsCutShort) {
  const std::vector<uint8_t> whole = one_item_set(pattern(3000));
  constexpr size_t end_block = 12;
  for (const size_t cut : {whole.size(), whole.size() - end_block, size_t(header_size + 1024)}) {
    SCOPED_TRACE(cut);
    memory_device device;
    device.bytes.assign(whole.begin(), whole.begin() + long(cut));
    const int errors_before = log_error_count();
    bundle_stream r(device, false);
    unistr name;
    uint8_t buffer[max_payload];
    while (r.next_item(name, false) == 0)
      while (r.read_block(buffer, sizeof buffer, false) > 0) {
      }
    EXPECT_TRUE(r.ended());
    EXPECT_EQ(r.cut_short(), cut != whole.size());
    EXPECT_EQ(log_error_count() - errors_before, cut != whole.size() ? 1 : 0);
    // Ended, the stream reads nothing more and says nothing more.
    EXPECT_EQ(r.read_block(buffer, sizeof buffer, false), 0);
    EXPECT_EQ(log_error_count() - errors_before, cut != whole.size() ? 1 : 0);
  }
}

// A device whose reads stop at a medium's end is read in large pieces, and read ahead when it
// can read within a medium. Its media may end anywhere, however short they are, and the set
// reads back whole; a next medium is asked for only once the reader wants bytes past the end
// of the one before, never while reading ahead, and never by two calls at once. A device whose
// reads within a medium fail is read as one that has none.
TEST(BundleStream, LargeReadsGoOnAcrossMediaOnlyWhenNeeded) {
  // Long enough for media ending at whole pieces and for several pieces read ahead.
  const std::vector<uint8_t> body = pattern(6 * large_reads::piece + 127000);
  const std::vector<uint8_t> whole = one_item_set(body);
  struct media_case {
    std::vector<size_t> ends;
    int asked;
  } cases[] = {
      {{}, 0},
      {{100, 4096 * 3, 12388 + 5000, 17388 + 3, 300000, whole.size() - 12}, 6},
      {{large_reads::piece, 2 * large_reads::piece, 5 * large_reads::piece}, 3},
  };
  struct ahead_case {
    bool in_medium;
    int fails_at;
  } aheads[] = {{false, 0}, {true, 0}, {true, 1}, {true, 3}};
  for (const ahead_case& ahead : aheads)
  for (const media_case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ends.size() << " media ends, reads within a medium "
                                    << ahead.in_medium << ", failing at " << ahead.fails_at);
    memory_device device;
    device.stops_at_medium_end = true;
    device.reads_in_medium = ahead.in_medium;
    device.read_in_medium_fails_at = ahead.fails_at;
    device.bytes = whole;
    device.medium_ends = c.ends;
    bundle_stream r(device, false);
    unistr name;
    ASSERT_EQ(r.next_item(name, false), 0);
    EXPECT_EQ(item_body(r), body);
    EXPECT_EQ(r.next_item(name, false), 1);
    EXPECT_EQ(r.current().tag, tag_end);
    EXPECT_EQ(device.media_asked, c.asked);
    EXPECT_EQ(device.largest_read, large_reads::piece);
    EXPECT_FALSE(device.calls_overlapped);
    if (ahead.in_medium && ahead.fails_at == 0) {
      EXPECT_GT(device.in_medium_reads, 3);
    }
  }

  // A set that ends with its first medium, on a device that holds another: the reader meets
  // the end block and never asks for the next medium.
  for (const bool in_medium : {false, true}) {
    memory_device device;
    device.stops_at_medium_end = true;
    device.reads_in_medium = in_medium;
    device.bytes = one_item_set(pattern(5000));
    device.medium_ends = {device.bytes.size()};
    device.bytes.resize(device.bytes.size() + 3 * large_reads::piece, 'x');
    bundle_stream r(device, false);
    unistr name;
    ASSERT_EQ(r.next_item(name, false), 0);
    EXPECT_EQ(r.next_item(name, false), 1);
    EXPECT_EQ(r.current().tag, tag_end);
    EXPECT_EQ(device.media_asked, 0);
  }
}

TEST(BundleStream, RefusedWritesFailTheSet) {
  memory_device device;
  device.room = 5000;
  bundle_stream w(device, true);
  w.write_volume_header(fields());
  const std::vector<uint8_t> body = pattern(100000);
  w.begin_item("$raw$file://C:\\big");
  w.write_data(body.data(), body.size());
  w.end_item();
  EXPECT_TRUE(w.write_failed());
  EXPECT_EQ(w.finish(), result_failed);
  EXPECT_FALSE(w.cancelled());
  // Nothing went on after the first refusal.
  EXPECT_LE(device.bytes.size(), 5000u);

  memory_device cancelling;
  cancelling.cancel_writes = true;
  bundle_stream c(cancelling, true);
  c.write_volume_header(fields());
  EXPECT_EQ(c.finish(), result_failed);
  EXPECT_TRUE(c.cancelled());
}

TEST(BundleStream, ReadingStreamWritesNothing) {
  memory_device device;
  device.bytes = one_item_set({});
  const size_t before = device.bytes.size();
  bundle_stream r(device, false);
  EXPECT_EQ(r.finish(), result_ok);
  EXPECT_FALSE(r.write_block(tag_data, "x", 1, kind_data));
  EXPECT_EQ(device.bytes.size(), before);
}

}  // namespace
}  // namespace qr::bundle

namespace qr::bundle {
namespace {

// Who may read a set is asked once, before anything of it is read: at its header, with the
// header's key; or, where the read begins inside the set, at the first item, with no key. A
// refusal ends the stream there: no item, no index line.
TEST(BundleStreamAdmission, IsAskedOnceBeforeAnythingOfTheSetIsRead) {
  const std::vector<uint8_t> set = three_item_set(100);
  struct admission_case {
    const char* name;
    bool from_inside;  // the read begins at the second item
    bool admit;
    std::optional<std::string> asked;
    std::vector<std::string> items;
  };
  const admission_case cases[] = {
      {"admitted at the header", false, true, "5f3a9c01", {"a", "b", "c"}},
      {"refused at the header", false, false, "5f3a9c01", {}},
      {"a read begun inside the set, refused", true, false, std::nullopt, {}},
      {"a read begun inside the set, admitted", true, true, std::nullopt, {"b", "c"}},
  };
  for (const admission_case& c : cases) {
    SCOPED_TRACE(c.name);
    memory_device device;
    const size_t start = c.from_inside ? block_start(set, tag_item_begin, 1) : 0;
    device.bytes.assign(set.begin() + long(start), set.end());
    bundle_stream r(device, false);
    if (c.from_inside) r.start_at(int64_t(start));
    std::vector<std::optional<std::string>> asked;
    r.set_admission([&](const std::optional<std::string>& key) {
      asked.push_back(key);
      return c.admit;
    });
    std::vector<std::string> lines;
    r.set_index_feed([&](const char* line) { lines.emplace_back(line); });
    std::vector<std::string> names;
    for (unistr name; r.next_item(name, true) == 0;)
      names.push_back(name.str().substr(name.str().size() - 1));
    EXPECT_EQ(names, c.items);
    EXPECT_EQ(asked, std::vector<std::optional<std::string>>{c.asked});
    EXPECT_EQ(r.admission_refused(), !c.admit);
    if (!c.admit) {
      EXPECT_TRUE(lines.empty()) << lines.front();
    }
  }
}

}  // namespace
}  // namespace qr::bundle
