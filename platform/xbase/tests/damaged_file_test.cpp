// Damaged, cut-off and foreign files give error codes, never a crash or a read past a buffer.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/xbase/codes.h"
#include "platform/xbase/table.h"
#include "platform/xbase/tests/test_support.h"

namespace qr::xbase {
namespace {

using bytes = std::vector<uint8_t>;

// PEOPLE.DBF: header 129 bytes (3 columns), rows of 25 bytes (NAME C10, AGE N4, NOTE M10),
// two rows whose memos are at blocks 8 and 9.
constexpr size_t header_length = 129, row_length = 25, note_offset = 15;

class DamagedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    table t;
    const std::vector<field_def> fields = {{"NAME", field_type::character, 10},
                                           {"AGE", field_type::numeric, 4},
                                           {"NOTE", field_type::memo, 10}};
    ASSERT_EQ(t.create(dir_ / "PEOPLE.DBF", fields), code::success);
    testing::append_row(t, {"ann", "31", "first note"});
    testing::append_row(t, {"bob", "42", "second note"});
    ASSERT_EQ(t.close(), code::success);
    dbf_ = testing::read_bytes(dir_ / "PEOPLE.DBF");
    fpt_ = testing::read_bytes(dir_ / "PEOPLE.FPT");
    ASSERT_EQ(dbf_.size(), header_length + 2 * row_length + 1);
  }

  void write(const bytes& dbf, const bytes& fpt) {
    testing::write_bytes(dir_ / "PEOPLE.DBF", dbf);
    testing::write_bytes(dir_ / "PEOPLE.FPT", fpt);
  }

  // Opens the table and reads every column of every row; gives the first failure.
  int open_and_read_all(table& t) {
    int rc = t.open(dir_ / "PEOPLE.DBF");
    if (rc != code::success) return rc;
    for (rc = t.top(); rc == code::success; rc = t.skip()) {
      for (int i = 0; i < t.layout().field_count(); ++i) {
        std::string s;
        if ((rc = t.get_text(i, s)) != code::success) return rc;
        double d;
        if (t.layout().field(i).is_numeric() && (rc = t.get_number(i, d)) != code::success)
          return rc;
      }
    }
    return rc == code::eof ? code::success : rc;
  }

  testing::temp_folder dir_;
  bytes dbf_, fpt_;
};

TEST_F(DamagedFiles, EachDamageHasItsCode) {
  struct Case {
    const char* what;
    std::function<void(bytes& dbf, bytes& fpt)> damage;
    int rc;
  };
  auto set_memo_reference = [](bytes& dbf, const char* text) {
    std::copy_n(text, 10, dbf.begin() + long(header_length + note_offset));
  };
  const std::vector<Case> cases = {
      {"empty table file", [](bytes& d, bytes&) { d.clear(); }, code::err_corrupt},
      {"cut in the header", [](bytes& d, bytes&) { d.resize(10); }, code::err_corrupt},
      {"cut in the descriptors", [](bytes& d, bytes&) { d.resize(70); }, code::err_corrupt},
      {"cut in a row", [](bytes& d, bytes&) { d.resize(header_length + 30); }, code::err_corrupt},
      {"count beyond the rows", [](bytes& d, bytes&) { d[4] = 200; }, code::err_corrupt},
      {"count of 2^32-1", [](bytes& d, bytes&) { std::fill_n(d.begin() + 4, 4, 0xFF); },
       code::err_corrupt},
      {"visual foxpro table", [](bytes& d, bytes&) { d[0] = 0x30; }, code::err_format},
      {"dbase memo table", [](bytes& d, bytes&) { d[0] = 0x83; }, code::err_format},
      {"header length too small", [](bytes& d, bytes&) { d[8] = 20; }, code::err_corrupt},
      {"header length past the end", [](bytes& d, bytes&) { d[9] = 0x7F; }, code::err_corrupt},
      {"no terminator", [](bytes& d, bytes&) { d[128] = 'X'; }, code::err_corrupt},
      {"row length disagrees", [](bytes& d, bytes&) { d[10] = 26; }, code::err_corrupt},
      {"row length zero", [](bytes& d, bytes&) { d[10] = 0; }, code::err_corrupt},
      {"unknown column type", [](bytes& d, bytes&) { d[64 + 11] = 'X'; }, code::err_format},
      {"column of width 0", [](bytes& d, bytes&) { d[64 + 16] = 0; }, code::err_corrupt},
      {"binary memo reference", [](bytes& d, bytes&) { d[96 + 16] = 4; }, code::err_format},
      {"memo file cut in its header", [](bytes&, bytes& f) { f.resize(100); }, code::err_corrupt},
      {"memo block size 0", [](bytes&, bytes& f) { f[6] = f[7] = 0; }, code::err_corrupt},
      {"memo reference not a number",
       [&](bytes& d, bytes&) { set_memo_reference(d, "     12ab "); }, code::err_corrupt},
      {"memo reference past the file",
       [&](bytes& d, bytes&) { set_memo_reference(d, "     99999"); }, code::err_corrupt},
      {"memo reference into the header",
       [&](bytes& d, bytes&) { set_memo_reference(d, "         2"); }, code::err_corrupt},
      {"memo length past the file", [](bytes&, bytes& f) { f[8 * 64 + 4] = 0x10; },
       code::err_corrupt},
      {"memo file cut in a memo", [](bytes&, bytes& f) { f.resize(9 * 64 + 10); },
       code::err_corrupt},
      {"number that is no number", [](bytes& d, bytes&) { d[header_length + 11] = '*'; },
       code::err_field_value},
  };
  for (const Case& c : cases) {
    bytes dbf = dbf_, fpt = fpt_;
    c.damage(dbf, fpt);
    write(dbf, fpt);
    table t;
    EXPECT_EQ(open_and_read_all(t), c.rc) << c.what;
  }
}

TEST_F(DamagedFiles, MissingMemoFile) {
  std::filesystem::remove(dir_ / "PEOPLE.FPT");
  table t;
  EXPECT_EQ(t.open(dir_ / "PEOPLE.DBF"), code::err_memo_missing);
  EXPECT_FALSE(t.is_open());
}

TEST_F(DamagedFiles, LeftoverBytesOfAnUnfinishedAppendAreOverwritten) {
  // A writer stopped after writing a row but before counting it: the row is not there, and
  // the next append takes its place.
  bytes dbf = dbf_;
  dbf.pop_back();
  for (char c : std::string(" zed     99           ")) dbf.push_back(uint8_t(c));
  dbf.resize(header_length + 3 * row_length, ' ');
  dbf.push_back(0x1A);
  write(dbf, fpt_);
  table t;
  ASSERT_EQ(t.open(dir_ / "PEOPLE.DBF"), code::success);
  uint32_t count = 0;
  ASSERT_EQ(t.record_count(count), code::success);
  EXPECT_EQ(count, 2u);
  testing::append_row(t, {"cy", "7", ""});
  EXPECT_EQ(t.recno(), 3u);
  EXPECT_EQ(testing::text_of(t, "NAME"), "cy");
}

TEST_F(DamagedFiles, RandomDamageNeverCrashes) {
  std::mt19937 random(20240601);
  const std::vector<int> known = {code::success,         code::err_corrupt,      code::err_format,
                                  code::err_field_value, code::err_memo_missing, code::err_memory};
  for (int round = 0; round < 400; ++round) {
    bytes dbf = dbf_, fpt = fpt_;
    bytes& target = round % 3 == 0 ? fpt : dbf;
    const int flips = 1 + int(random() % 4);
    for (int i = 0; i < flips; ++i) target[random() % target.size()] = uint8_t(random());
    if (round % 7 == 0) target.resize(random() % target.size());
    write(dbf, fpt);
    table t;
    const int rc = open_and_read_all(t);
    EXPECT_NE(std::find(known.begin(), known.end(), rc), known.end())
        << "round " << round << " gave " << rc;
  }
}

}  // namespace
}  // namespace qr::xbase
