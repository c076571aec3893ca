// Pins the compound index's page layouts with hand-made pages: headers, interior nodes and
// the bit-packed exterior nodes, and the damage a reader must catch.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "platform/xbase/cdx_format.h"
#include "platform/xbase/cdx_node.h"
#include "platform/xbase/codes.h"

namespace qr::xbase {
namespace {

using page = std::array<uint8_t, cdx::page_size>;
const cdx::key_format four{4, ' '};

cdx::key_view view(const std::string& key, const cdx::key_format& f) {
  return cdx::significant(reinterpret_cast<const uint8_t*>(key.data()), f);
}

cdx::node leaf_of(std::vector<std::pair<std::string, uint32_t>> entries,
                  const cdx::key_format& f = four) {
  cdx::node n(f, cdx::node_root | cdx::node_leaf);
  for (const auto& [key, recno] : entries) n.insert(n.count(), view(key, f), recno);
  return n;
}

// The entries of a decoded node as full keys and record numbers.
std::vector<std::pair<std::string, uint32_t>> entries_of(const cdx::node& n) {
  std::vector<std::pair<std::string, uint32_t>> out;
  std::string key;
  for (size_t i = 0; i < n.count(); ++i) {
    n.full_key(i, key);
    out.emplace_back(key, n.recno(i));
  }
  return out;
}

TEST(CdxLayout, ExteriorNodeBytes) {
  page bytes{};
  ASSERT_EQ(cdx::encode_node(leaf_of({{"AB  ", 1}, {"ABC ", 2}, {"B   ", 3}}), four, bytes),
            code::success);
  page expected{};
  const std::vector<uint8_t> head = {
      0x03, 0x00, 0x03, 0x00,              // root leaf, three keys
      0xFF, 0xFF, 0xFF, 0xFF,              // no left neighbour
      0xFF, 0xFF, 0xFF, 0xFF,              // no right neighbour
      0xE1, 0x01,                          // 481 bytes free
      0x03, 0x00, 0x00, 0x00, 0x07, 0x07,  // masks: record, duplicate, trailing
      0x02, 0x03, 0x03, 0x01,              // bits: record, duplicate, trailing; one byte each
      0x41,                                // recno 1, dup 0, trail 2
      0x2A,                                // recno 2, dup 2, trail 1
      0x63};                               // recno 3, dup 0, trail 3
  std::copy(head.begin(), head.end(), expected.begin());
  expected[508] = 'B';  // the third key's one stored byte
  expected[509] = 'C';  // the second's
  expected[510] = 'A';  // the first's two
  expected[511] = 'B';
  EXPECT_EQ(bytes, expected);

  cdx::node back;
  ASSERT_EQ(cdx::decode_node(bytes, four, 4096, back), code::success);
  EXPECT_EQ(entries_of(back),
            (std::vector<std::pair<std::string, uint32_t>>{{"AB  ", 1}, {"ABC ", 2}, {"B   ", 3}}));
  EXPECT_TRUE(back.leaf() && back.root());
}

TEST(CdxLayout, InteriorNodeBytes) {
  cdx::node n(four, cdx::node_index);
  n.left = 0x400;
  n.right = cdx::no_page;
  n.insert(0, view("AB  ", four), 1, 0x600);
  n.insert(1, view("B   ", four), 0x01020304, 0x800);
  page bytes{};
  ASSERT_EQ(cdx::encode_node(n, four, bytes), code::success);
  const std::vector<uint8_t> expected = {
      0x00, 0x00, 0x02, 0x00, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
      'A',  'B',  ' ',  ' ',  0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x06, 0x00,
      'B',  ' ',  ' ',  ' ',  0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x08, 0x00};
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));
  EXPECT_TRUE(std::all_of(bytes.begin() + std::ptrdiff_t(expected.size()), bytes.end(),
                          [](uint8_t b) { return b == 0; }));
  cdx::node back;
  ASSERT_EQ(cdx::decode_node(bytes, four, 4096, back), code::success);
  EXPECT_EQ(entries_of(back), entries_of(n));
  ASSERT_EQ(back.count(), 2u);
  EXPECT_EQ(back.child(0), 0x600u);
  EXPECT_EQ(back.child(1), 0x800u);
}

TEST(CdxLayout, TagHeaderBytes) {
  cdx::header h;
  h.root = 0x600;
  h.version = 7;
  h.key_length = 8;
  h.options = cdx::option_compact | cdx::option_compound | cdx::option_unique;
  h.key_expression = "REC_ID";
  std::array<uint8_t, cdx::header_size> bytes{};
  ASSERT_EQ(cdx::encode_header(h, bytes), code::success);
  const std::vector<uint8_t> start = {0x00, 0x06, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0x07, 0x00, 0x00, 0x00, 0x08, 0x00, 0x61, 0x01};
  EXPECT_TRUE(std::equal(start.begin(), start.end(), bytes.begin()));
  EXPECT_EQ(bytes[504], 8);  // both pools
  EXPECT_EQ(bytes[506], 1);  // an empty FOR expression
  EXPECT_EQ(bytes[510], 7);  // "REC_ID" and its terminator
  EXPECT_EQ(std::string(bytes.begin() + 512, bytes.begin() + 519), std::string("REC_ID\0", 7));
  cdx::header back;
  ASSERT_EQ(cdx::decode_header(bytes, back), code::success);
  EXPECT_EQ(back.key_expression, "REC_ID");
  EXPECT_FALSE(back.stamped);
}

TEST(CdxLayout, NumericKeysDropTrailingZeroBytes) {
  const cdx::key_format eight{8, 0};
  const std::string one("\xBF\xF0\0\0\0\0\0\0", 8);
  const std::string two("\xC0\0\0\0\0\0\0\0", 8);
  page bytes{};
  ASSERT_EQ(cdx::encode_node(leaf_of({{one, 5}, {two, 6}}, eight), eight, bytes), code::success);
  // 2 + 1 key bytes stored: 488 - 2 entries of 2 bytes - 3.
  EXPECT_EQ(bytes[12] | bytes[13] << 8, 488 - 4 - 3);
  cdx::node back;
  ASSERT_EQ(cdx::decode_node(bytes, eight, 4096, back), code::success);
  EXPECT_EQ(entries_of(back), (std::vector<std::pair<std::string, uint32_t>>{{one, 5}, {two, 6}}));
}

// A page read rebuilds each key from the bytes it shares with the key before, its stored
// bytes and its pad: keys with pad bytes inside them, shorter keys after longer ones, runs of
// equal keys. The node read writes the same page again, and takes further entries.
TEST(CdxLayout, KeysReadBackFromSharedBytes) {
  const cdx::key_format ten{10, ' '};
  const std::vector<std::vector<std::string>> cases = {
      {"AB        ", "AB  Z     ", "AB  Z     ", "AB  Z     ", "ABCDEFGHIJ", "ABD", "ABD  Q", "B"},
      {"          ", "          ", "A         ", "A B C D E ", "A B C D EF", "Z"},
      {"X  Y      ", "X  YY     ", "X  YYYYYYY", "XX        "},
  };
  for (const auto& keys : cases) {
    std::vector<std::pair<std::string, uint32_t>> entries;
    for (const std::string& k : keys)
      entries.emplace_back(k + std::string(ten.key_length - k.size(), ' '),
                           uint32_t(entries.size() + 1));
    page bytes{};
    ASSERT_EQ(cdx::encode_node(leaf_of(entries, ten), ten, bytes), code::success);
    cdx::node back;
    ASSERT_EQ(cdx::decode_node(bytes, ten, 4096, back), code::success);
    EXPECT_EQ(entries_of(back), entries) << keys.front();
    page again{};
    ASSERT_EQ(cdx::encode_node(back, ten, again), code::success);
    EXPECT_EQ(again, bytes) << keys.front();

    // One more entry in its place, and one at the end, into the node as read.
    const std::pair<std::string, uint32_t> more{"AB  ZZ    ", 99};
    const auto at = std::lower_bound(entries.begin(), entries.end(), more);
    back.insert(size_t(at - entries.begin()), view(more.first, ten), more.second);
    entries.insert(at, more);
    entries.emplace_back("ZZZZZZZZZZ", 100);
    back.insert(back.count(), view("ZZZZZZZZZZ", ten), 100);
    page grown{}, fresh{};
    ASSERT_EQ(cdx::encode_node(back, ten, grown), code::success);
    ASSERT_EQ(cdx::encode_node(leaf_of(entries, ten), ten, fresh), code::success);
    EXPECT_EQ(grown, fresh) << keys.front();
  }

  // Another writer may store a key's pad bytes rather than count them as trailing: the key
  // read is the same.
  page stored_pad{};
  const std::vector<uint8_t> head = {
      0x02, 0x00, 0x01, 0x00,              // leaf, one key
      0xFF, 0xFF, 0xFF, 0xFF,              // no left neighbour
      0xFF, 0xFF, 0xFF, 0xFF,              // no right neighbour
      0xE3, 0x01,                          // 483 bytes free
      0x03, 0x00, 0x00, 0x00, 0x07, 0x07,  // masks: record, duplicate, trailing
      0x02, 0x03, 0x03, 0x01,              // bits: record, duplicate, trailing; one byte each
      0x01};                               // recno 1, dup 0, trail 0: all four bytes stored
  std::copy(head.begin(), head.end(), stored_pad.begin());
  stored_pad[508] = 'A';
  stored_pad[509] = 'B';
  stored_pad[510] = ' ';
  stored_pad[511] = ' ';
  cdx::node read;
  ASSERT_EQ(cdx::decode_node(stored_pad, four, 4096, read), code::success);
  EXPECT_EQ(entries_of(read), (std::vector<std::pair<std::string, uint32_t>>{{"AB  ", 1}}));
  EXPECT_EQ(read.key(0).size, 2u);
}

TEST(CdxLayout, DamagedPagesAreRefused) {
  page good{};
  ASSERT_EQ(cdx::encode_node(leaf_of({{"AB  ", 1}, {"ABC ", 2}, {"B   ", 3}}), four, good),
            code::success);
  const std::vector<std::pair<const char*, std::function<void(page&)>>> damage = {
      {"count beyond the node", [](page& p) { p[2] = 200; }},
      {"free space wrong", [](page& p) { p[12] = 0; }},
      {"record mask wrong", [](page& p) { p[14] = 0x0F; }},
      {"bits beyond the entry", [](page& p) { p[20] = 9; }},
      {"duplicate bytes beyond the key", [](page& p) { p[25] = 0x3E; }},
      {"first key shares bytes", [](page& p) { p[24] = 0x45; }},
      {"left pointer inside a page", [](page& p) { p[4] = 0x10, p[5] = 0x04, p[6] = p[7] = 0; }},
      {"right pointer past the file", [](page& p) { p[8] = 0, p[9] = 0x40, p[10] = p[11] = 0; }},
      {"keys out of order", [](page& p) { p[510] = 'C'; }},
      {"unknown attributes", [](page& p) { p[0] = 9; }},
      {"record number zero", [](page& p) { p[24] = 0x40; }},
  };
  for (const auto& [what, change] : damage) {
    page bad = good;
    change(bad);
    cdx::node out;
    EXPECT_EQ(cdx::decode_node(bad, four, 4096, out), code::err_corrupt) << what;
  }
  std::array<uint8_t, cdx::header_size> header{};
  cdx::header h;
  EXPECT_EQ(cdx::decode_header(header, h), code::err_corrupt) << "a page of zeros";
}

TEST(CdxLayout, OverfullNodesAreNotWritten) {
  cdx::node n = leaf_of({});
  for (uint32_t i = 0; i < 200; ++i) {
    const std::string key = {char('A' + i % 26), char('A' + i / 26), 'x', 'y'};
    n.insert(n.count(), view(key, four), i + 1);
  }
  page bytes{};
  EXPECT_EQ(cdx::encode_node(n, four, bytes), code::err_overflow);
}

}  // namespace
}  // namespace qr::xbase
