// Pins the byte layouts of the table file and the memo file: headers, column descriptors,
// memo blocks, and the exact files a new table and its first row make.

#include <gtest/gtest.h>

#include <vector>

#include "platform/xbase/codes.h"
#include "platform/xbase/dbf_format.h"
#include "platform/xbase/fpt_format.h"
#include "platform/xbase/table.h"
#include "platform/xbase/tests/test_support.h"

namespace qr::xbase {
namespace {

using testing::read_bytes;

TEST(DbfLayout, HeaderBytes) {
  dbf::header h;
  h.version = 0xF5;
  h.year = 124;
  h.month = 12;
  h.day = 31;
  h.record_count = 0x01020304;
  h.header_length = 0x0181;
  h.record_length = 0x1234;
  h.flags = 0x01;
  h.code_page = 0x03;
  std::array<uint8_t, 32> bytes{};
  dbf::encode_header(h, bytes);
  const std::array<uint8_t, 32> expected = {
      0xF5, 124, 12, 31, 0x04, 0x03, 0x02, 0x01, 0x81, 0x01, 0x34, 0x12, 0, 0, 0, 0,
      0,    0,   0,  0,  0,    0,    0,    0,    0,    0,    0,    0,    1, 3, 0, 0};
  EXPECT_EQ(bytes, expected);
  const dbf::header back = dbf::decode_header(bytes);
  EXPECT_EQ(back.record_count, h.record_count);
  EXPECT_EQ(back.header_length, h.header_length);
  EXPECT_EQ(back.record_length, h.record_length);
  EXPECT_EQ(back.flags, 1);
}

TEST(DbfLayout, DescriptorBytes) {
  std::array<uint8_t, 32> bytes{};
  dbf::encode_descriptor(dbf::descriptor{"MAX_SEQ_NO", 'N', 0x0102, 8, 2}, bytes);
  std::array<uint8_t, 32> expected{};
  const char name[] = "MAX_SEQ_NO";
  std::copy(name, name + 10, expected.begin());
  expected[11] = 'N';
  expected[12] = 0x02;
  expected[13] = 0x01;
  expected[16] = 8;
  expected[17] = 2;
  EXPECT_EQ(bytes, expected);
  const dbf::descriptor back = dbf::decode_descriptor(bytes);
  EXPECT_EQ(back.name, "MAX_SEQ_NO");
  EXPECT_EQ(back.type, 'N');
  EXPECT_EQ(back.offset, 0x0102u);
  EXPECT_EQ(back.length, 8);
  EXPECT_EQ(back.decimals, 2);
}

TEST(FptLayout, HeaderAndBlockHeaderBytes) {
  std::array<uint8_t, 512> header{};
  fpt::encode_header(fpt::header{0x00010203, 64}, header);
  EXPECT_EQ(std::vector<uint8_t>(header.begin(), header.begin() + 8),
            (std::vector<uint8_t>{0x00, 0x01, 0x02, 0x03, 0, 0, 0x00, 0x40}));
  EXPECT_EQ(std::count(header.begin() + 8, header.end(), 0), 504);
  EXPECT_EQ(fpt::decode_header(header).next_free, 0x00010203u);
  EXPECT_EQ(fpt::decode_header(header).block_size, 64);

  std::array<uint8_t, 8> block{};
  fpt::encode_block_header(fpt::block_header{fpt::type_text, 0x0A0B0C0D}, block);
  EXPECT_EQ(block, (std::array<uint8_t, 8>{0, 0, 0, 1, 0x0A, 0x0B, 0x0C, 0x0D}));
  EXPECT_EQ(fpt::first_block(64), 8u);
  EXPECT_EQ(fpt::first_block(1), 512u);
  EXPECT_EQ(fpt::first_block(1000), 1u);
  EXPECT_EQ(fpt::blocks_for(56, 64), 1u);
  EXPECT_EQ(fpt::blocks_for(57, 64), 2u);
}

TEST(NewTableFiles, ExactBytes) {
  testing::temp_folder dir;
  const std::vector<field_def> fields = {{"id", field_type::character, 3},
                                         {"N", field_type::numeric, 5},
                                         {"NOTE", field_type::memo, 10}};
  table t;
  ASSERT_EQ(t.create(dir / "T.DBF", fields), code::success);

  std::vector<uint8_t> dbf = read_bytes(dir / "T.DBF");
  ASSERT_EQ(dbf.size(), 32u + 3 * 32 + 1 + 1);
  EXPECT_EQ(dbf[0], 0xF5);  // FoxPro 2 with memo
  EXPECT_EQ(dbf[4] | dbf[5] << 8 | dbf[6] << 16 | dbf[7] << 24, 0);
  EXPECT_EQ(dbf[8] | dbf[9] << 8, 129);   // header length
  EXPECT_EQ(dbf[10] | dbf[11] << 8, 19);  // 1 + 3 + 5 + 10
  EXPECT_EQ(dbf[28], 0);                  // no structural index
  EXPECT_EQ(dbf[29], 0);                  // no code page declared
  const uint8_t first_field[32] = {'I', 'D', 0, 0, 0, 0, 0, 0, 0, 0, 0, 'C', 1, 0, 0, 0, 3};
  EXPECT_TRUE(std::equal(first_field, first_field + 32, dbf.begin() + 32));
  EXPECT_EQ(dbf[64 + 11], 'N');
  EXPECT_EQ(dbf[64 + 12], 4);  // offset of the second column
  EXPECT_EQ(dbf[96 + 11], 'M');
  EXPECT_EQ(dbf[96 + 16], 10);
  EXPECT_EQ(dbf[128], 0x0D);
  EXPECT_EQ(dbf[129], 0x1A);

  std::vector<uint8_t> fpt = read_bytes(dir / "T.FPT");
  ASSERT_EQ(fpt.size(), 512u);
  EXPECT_EQ(std::vector<uint8_t>(fpt.begin(), fpt.begin() + 8),
            (std::vector<uint8_t>{0, 0, 0, 8, 0, 0, 0, 64}));

  ASSERT_EQ(t.append_start(), code::success);
  ASSERT_EQ(t.set_text("ID", "ab"), code::success);
  ASSERT_EQ(t.set_integer("N", -42), code::success);
  ASSERT_EQ(t.set_text("NOTE", "xyz"), code::success);
  ASSERT_EQ(t.append(), code::success);

  dbf = read_bytes(dir / "T.DBF");
  ASSERT_EQ(dbf.size(), 130u + 19);
  EXPECT_EQ(dbf[4], 1);
  const std::string row(dbf.begin() + 129, dbf.begin() + 129 + 19);
  EXPECT_EQ(row, " ab   -42         8");
  EXPECT_EQ(dbf.back(), 0x1A);

  fpt = read_bytes(dir / "T.FPT");
  ASSERT_EQ(fpt.size(), 512u + 64);
  EXPECT_EQ(fpt[3], 9);  // next free block
  EXPECT_EQ(std::vector<uint8_t>(fpt.begin() + 512, fpt.begin() + 523),
            (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 3, 'x', 'y', 'z'}));
}

TEST(NewTableFiles, VersionAndIndexFlag) {
  testing::temp_folder dir;
  const std::vector<field_def> fields = {{"A", field_type::character, 1}};
  table t;
  create_options with_index;
  with_index.structural_index = true;
  ASSERT_EQ(t.create(dir / "plain.dbf", fields, with_index), code::success);
  EXPECT_TRUE(t.has_structural_index());
  EXPECT_FALSE(t.has_memo_file());
  std::vector<uint8_t> dbf = read_bytes(dir / "plain.dbf");
  EXPECT_EQ(dbf[0], 0x03);
  EXPECT_EQ(dbf[28], 0x01);
  EXPECT_FALSE(std::filesystem::exists(dir / "plain.fpt"));

  ASSERT_EQ(t.set_structural_index(false), code::success);
  EXPECT_FALSE(t.has_structural_index());
  EXPECT_EQ(read_bytes(dir / "plain.dbf")[28], 0x00);
}

TEST(NewTableFiles, MemoFileNameFollowsTheTableExtensionCase) {
  testing::temp_folder dir;
  const std::vector<field_def> fields = {{"M", field_type::memo, 10}};
  table upper, lower;
  ASSERT_EQ(upper.create(dir / "MEDIA.DBF", fields), code::success);
  ASSERT_EQ(lower.create(dir / "JobsTable.dbf", fields), code::success);
  EXPECT_TRUE(std::filesystem::exists(dir / "MEDIA.FPT"));
  EXPECT_TRUE(std::filesystem::exists(dir / "JobsTable.fpt"));
  EXPECT_EQ(upper.alias(), "MEDIA");
  EXPECT_EQ(lower.alias(), "JobsTable");

  // A memo file written with the other case by another program is still found.
  upper.close();
  std::filesystem::rename(dir / "MEDIA.FPT", dir / "MEDIA.fpt");
  EXPECT_EQ(upper.open(dir / "MEDIA.DBF"), code::success);
}

}  // namespace
}  // namespace qr::xbase
