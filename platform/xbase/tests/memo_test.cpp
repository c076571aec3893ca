// Memo columns: texts of no, one and many blocks for several block sizes, any bytes, replaced
// texts, and memo compaction (including memos that must move onto their own old place).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/xbase/codes.h"
#include "platform/xbase/fpt_format.h"
#include "platform/xbase/table.h"
#include "platform/xbase/tests/test_support.h"

namespace qr::xbase {
namespace {

const std::vector<field_def> memo_table = {{"ID", field_type::numeric, 6},
                                           {"BODY", field_type::memo, 10},
                                           {"EXTRA", field_type::memo, 10}};

std::string memo_of(const table& t, const char* column) {
  std::string s;
  EXPECT_EQ(t.get_text(column, s), code::success) << column;
  return s;
}

// The block reference a memo column stores.
std::string reference_of(const table& t, const char* column) {
  const field_info& f = t.layout().field(t.field_index(column));
  return std::string(reinterpret_cast<const char*>(t.row().bytes.data()) + f.offset, f.length);
}

// A text of n bytes that differs from its neighbours at every position.
std::string pattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + size_t(seed) * 17) % 256);
  return s;
}

class MemoSizes : public ::testing::TestWithParam<uint16_t> {};

TEST_P(MemoSizes, TextsOfNoneOneAndManyBlocks) {
  const uint16_t block = GetParam();
  const size_t one_block = block > fpt::block_header_size ? block - fpt::block_header_size : 0;
  const std::vector<std::string> texts = {
      "",
      std::string(one_block, 'x'),      // exactly one block
      std::string(one_block + 1, 'y'),  // one byte into the second
      pattern(100000, 1),               // many blocks, every byte value
      std::string("\0\x1A\r\n end", 8),
  };
  testing::temp_folder dir;
  table t;
  create_options options;
  options.memo_block_size = block;
  ASSERT_EQ(t.create(dir / "M.DBF", memo_table, options), code::success);
  uint64_t blocks = fpt::first_block(block);
  for (size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(t.append_start(), code::success);
    ASSERT_EQ(t.set_integer("ID", int64_t(i)), code::success);
    ASSERT_EQ(t.set_text("BODY", texts[i]), code::success);
    ASSERT_EQ(t.append(), code::success);
    if (!texts[i].empty()) blocks += fpt::blocks_for(texts[i].size(), block);
  }
  EXPECT_EQ(std::filesystem::file_size(dir / "M.FPT"), blocks * block);
  ASSERT_EQ(t.close(), code::success);

  ASSERT_EQ(t.open(dir / "M.DBF"), code::success);
  size_t i = 0;
  for (int rc = t.top(); rc == code::success; rc = t.skip(), ++i) {
    EXPECT_EQ(memo_of(t, "BODY"), texts[i]) << "row " << i;
    EXPECT_EQ(memo_of(t, "EXTRA"), "");
  }
  EXPECT_EQ(i, texts.size());
  // The empty memo points at no block.
  ASSERT_EQ(t.go(1), code::success);
  EXPECT_EQ(reference_of(t, "BODY"), std::string(10, ' '));
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, MemoSizes, ::testing::Values(1, 64, 512));

// A table with two memo columns, created for each test.
class MemoTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(t_.create(dir_ / "M.DBF", memo_table), code::success); }

  testing::temp_folder dir_;
  table t_;
};

TEST_F(MemoTest, ReplacedTextGoesToNewBlocks) {
  testing::append_row(t_, {"1", "short", ""});
  const auto before = std::filesystem::file_size(dir_ / "M.FPT");
  ASSERT_EQ(t_.set_text("BODY", "longer text than before"), code::success);
  EXPECT_EQ(memo_of(t_, "BODY"), "longer text than before");  // the unwritten change reads back
  ASSERT_EQ(t_.flush(), code::success);
  EXPECT_GT(std::filesystem::file_size(dir_ / "M.FPT"), before);
  table other;
  ASSERT_EQ(other.open(dir_ / "M.DBF"), code::success);
  ASSERT_EQ(other.top(), code::success);
  EXPECT_EQ(memo_of(other, "BODY"), "longer text than before");
  ASSERT_EQ(t_.set_text("BODY", ""), code::success);
  ASSERT_EQ(t_.flush(), code::success);
  ASSERT_EQ(other.go(1), code::success);
  EXPECT_EQ(memo_of(other, "BODY"), "");
}

TEST_F(MemoTest, CompactionKeepsEveryMemoARowPointsAt) {
  // Rows 1-6 with memos of various sizes; then garbage is made by replacing memos, and row 5
  // is deleted without a pack (its memo must survive).
  std::vector<std::string> body, extra;
  for (int i = 0; i < 6; ++i) {
    body.push_back(pattern(size_t(40 + i * 300), i));
    extra.push_back(i % 2 ? "" : pattern(size_t(10 * i), 100 + i));
    testing::append_row(t_, {std::to_string(i), body.back(), extra.back()});
  }
  for (uint32_t r : {1u, 3u, 4u}) {
    ASSERT_EQ(t_.go(r), code::success);
    body[r - 1] = pattern(size_t(20 * r), 50 + int(r));
    ASSERT_EQ(t_.set_text("BODY", body[r - 1]), code::success);
  }
  ASSERT_EQ(t_.go(6), code::success);
  extra[5] = "";
  ASSERT_EQ(t_.set_text("EXTRA", ""), code::success);
  ASSERT_EQ(t_.go(5), code::success);
  ASSERT_EQ(t_.delete_row(), code::success);
  ASSERT_EQ(t_.go(2), code::success);

  uint64_t live = 0;
  for (int i = 0; i < 6; ++i)
    for (const std::string* s : {&body[size_t(i)], &extra[size_t(i)]})
      if (!s->empty()) live += fpt::blocks_for(s->size(), 64);
  ASSERT_GT(std::filesystem::file_size(dir_ / "M.FPT"), (8 + live) * 64);

  ASSERT_EQ(t_.compact_memo(), code::success);
  EXPECT_EQ(std::filesystem::file_size(dir_ / "M.FPT"), (8 + live) * 64);
  EXPECT_EQ(t_.recno(), 2u);
  EXPECT_EQ(memo_of(t_, "BODY"), body[1]);  // the current row follows its memo
  table other;
  ASSERT_EQ(other.open(dir_ / "M.DBF"), code::success);
  int i = 0;
  for (int rc = other.top(); rc == code::success; rc = other.skip(), ++i) {
    EXPECT_EQ(memo_of(other, "BODY"), body[size_t(i)]) << i;
    EXPECT_EQ(memo_of(other, "EXTRA"), extra[size_t(i)]) << i;
  }
  EXPECT_EQ(i, 6);

  // New memos go after the compacted ones; compacting again changes nothing.
  testing::append_row(t_, {"7", "after", ""});
  const auto bytes = testing::read_bytes(dir_ / "M.FPT");
  ASSERT_EQ(t_.compact_memo(), code::success);
  EXPECT_EQ(testing::read_bytes(dir_ / "M.FPT"), bytes);
  ASSERT_EQ(t_.bottom(), code::success);
  EXPECT_EQ(memo_of(t_, "BODY"), "after");
}

TEST_F(MemoTest, CompactionMovesAMemoOntoItsOwnPlace) {
  const std::string big = pattern(500, 7);  // 8 blocks of 64 bytes
  testing::append_row(t_, {"1", "gone", big});
  ASSERT_EQ(t_.set_text("BODY", ""), code::success);  // one free block before the big memo
  ASSERT_EQ(t_.flush(), code::success);
  ASSERT_EQ(t_.compact_memo(), code::success);
  EXPECT_EQ(memo_of(t_, "EXTRA"), big);
  EXPECT_EQ(std::filesystem::file_size(dir_ / "M.FPT"), (8 + 8) * 64u);
  ASSERT_EQ(t_.go(1), code::success);
  EXPECT_EQ(reference_of(t_, "EXTRA"), "         8");
}

TEST_F(MemoTest, CompactionKeepsSharedMemosShared) {
  testing::append_row(t_, {"1", "garbage", ""});
  testing::append_row(t_, {"2", "shared text", ""});
  ASSERT_EQ(t_.go(1), code::success);
  ASSERT_EQ(t_.set_text("BODY", ""), code::success);
  t_.close();
  // Another writer made row 1's EXTRA point at row 2's memo.
  auto dbf = testing::read_bytes(dir_ / "M.DBF");
  const size_t header = 32 + 3 * 32 + 1, length = 27;
  std::copy_n(dbf.begin() + long(header + length + 7), 10, dbf.begin() + long(header + 17));
  testing::write_bytes(dir_ / "M.DBF", dbf);

  ASSERT_EQ(t_.open(dir_ / "M.DBF"), code::success);
  ASSERT_EQ(t_.compact_memo(), code::success);
  EXPECT_EQ(std::filesystem::file_size(dir_ / "M.FPT"), 9 * 64u);
  ASSERT_EQ(t_.go(1), code::success);
  EXPECT_EQ(memo_of(t_, "EXTRA"), "shared text");
  ASSERT_EQ(t_.go(2), code::success);
  EXPECT_EQ(memo_of(t_, "BODY"), "shared text");
}

TEST_F(MemoTest, CompactionLeavesADamagedMemoFileAlone) {
  testing::append_row(t_, {"1", "first", ""});
  testing::append_row(t_, {"2", "second", ""});
  ASSERT_EQ(t_.go(1), code::success);
  ASSERT_EQ(t_.set_text("BODY", "replaced"), code::success);
  ASSERT_EQ(t_.flush(), code::success);
  t_.close();
  // Row 2's memo claims more bytes than the file holds.
  auto fpt = testing::read_bytes(dir_ / "M.FPT");
  fpt[9 * 64 + 6] = 0x7F;
  testing::write_bytes(dir_ / "M.FPT", fpt);
  const auto dbf = testing::read_bytes(dir_ / "M.DBF");

  ASSERT_EQ(t_.open(dir_ / "M.DBF"), code::success);
  EXPECT_EQ(t_.compact_memo(), code::err_corrupt);
  EXPECT_FALSE(t_.locked());
  EXPECT_EQ(testing::read_bytes(dir_ / "M.FPT"), fpt);
  EXPECT_EQ(testing::read_bytes(dir_ / "M.DBF"), dbf);
  ASSERT_EQ(t_.go(1), code::success);
  EXPECT_EQ(memo_of(t_, "BODY"), "replaced");
}

}  // namespace
}  // namespace qr::xbase
