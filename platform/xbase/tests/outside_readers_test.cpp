// Tables and memo files the engine writes are read back exactly by Python's dbfread and dbf
// libraries, and a table the dbf library writes is read by the engine.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/xbase/codes.h"
#include "platform/xbase/table.h"
#include "platform/xbase/tests/test_support.h"

namespace qr::xbase {
namespace {

std::string text(const std::string& s) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "s:";
  std::string trimmed = s.substr(0, s.find_last_not_of(' ') + 1);
  for (unsigned char c : trimmed) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string number(const std::string& n) { return n.empty() ? "-" : "n:" + n; }

std::string line(bool deleted, const std::vector<std::string>& values) {
  std::string out = deleted ? "*" : " ";
  for (const std::string& v : values) out += "\t" + v;
  return out;
}

std::vector<std::string> dump(const std::string& library, const std::filesystem::path& path) {
  std::string output;
  EXPECT_EQ(testing::run_checker("dbf_dump.py", {library, path.string()}, output), 0)
      << library << " could not read " << path;
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::vector<std::string> split(const std::string& l) {
  std::vector<std::string> out;
  std::istringstream in(l);
  for (std::string v; std::getline(in, v, '\t');) out.push_back(v.substr(0, 60));
  return out;
}

// Compares what a library read with what was written, column by column so that a difference
// shows where it is.
void expect_rows(const std::vector<std::string>& got, const std::vector<std::string>& want,
                 const char* library) {
  ASSERT_EQ(got.size(), want.size()) << library;
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(split(got[i]), split(want[i])) << library << " row " << i;
  EXPECT_EQ(got, want) << library;
}

struct sample_row {
  std::string c1, c254, n1, n20, price, note;
  bool deleted;
};

class OutsideReaders : public ::testing::Test {
 protected:
  std::vector<std::string> expected(const std::vector<sample_row>& rows) {
    std::vector<std::string> out;
    for (const sample_row& r : rows)
      out.push_back(line(r.deleted, {text(r.c1), text(r.c254), number(r.n1), number(r.n20),
                                     number(r.price), text(r.note)}));
    return out;
  }

  testing::temp_folder dir_;
};

TEST_F(OutsideReaders, ReadTheEngineTablesExactly) {
  const std::vector<field_def> fields = {
      {"C1", field_type::character, 1},     {"C254", field_type::character, 254},
      {"N1", field_type::numeric, 1},       {"N20", field_type::numeric, 20},
      {"PRICE", field_type::numeric, 8, 2}, {"NOTE", field_type::memo, 10}};
  std::string long_text;
  for (int i = 0; long_text.size() < 100000; ++i)
    long_text += "line " + std::to_string(i) + " \xC3\xA4\xE2\x82\xAC\r\n";
  const std::string wide = std::string(252, 'w') + "\xC3\xA4";  // 254 bytes, UTF-8 at the end
  std::vector<sample_row> rows = {
      {"a", wide, "9", "-9223372036854775808", "-12.5", "", false},
      {"", "short", "0", "9223372036854775807", "0.01", std::string(56, 'm'), false},
      {"z", "to be deleted", "", "", "", "memo of a deleted row", true},
      {"\x7F", " leading blank", "5", "0", "99999.99", long_text, false},
  };
  table t;
  ASSERT_EQ(t.create(dir_ / "SAMPLE.DBF", fields), code::success);
  for (const sample_row& r : rows) {
    ASSERT_EQ(t.append_start(), code::success);
    const std::vector<std::string> values = {r.c1, r.c254, r.n1, r.n20, r.price, r.note};
    for (int i = 0; i < 6; ++i) {
      if (!values[size_t(i)].empty()) {
        ASSERT_EQ(t.set_text(i, values[size_t(i)]), code::success) << values[size_t(i)];
      }
    }
    if (r.deleted) {
      ASSERT_EQ(t.delete_row(), code::success);
    }
    ASSERT_EQ(t.append(), code::success);
  }
  // A memo replaced leaves its old blocks behind, which readers must not care about.
  ASSERT_EQ(t.go(2), code::success);
  rows[1].note = "replaced note";
  ASSERT_EQ(t.set_text("NOTE", rows[1].note), code::success);
  ASSERT_EQ(t.flush(), code::success);

  for (const char* library : {"dbfread", "dbf"})
    expect_rows(dump(library, dir_ / "SAMPLE.DBF"), expected(rows), library);

  ASSERT_EQ(t.pack(), code::success);
  ASSERT_EQ(t.compact_memo(), code::success);
  rows.erase(rows.begin() + 2);
  for (const char* library : {"dbfread", "dbf"})
    expect_rows(dump(library, dir_ / "SAMPLE.DBF"), expected(rows), library);
}

TEST_F(OutsideReaders, ReadATableWithoutMemos) {
  const std::vector<field_def> fields = {{"REC_ID", field_type::character, 8},
                                         {"SEQ_NO", field_type::numeric, 6}};
  table t;
  ASSERT_EQ(t.create(dir_ / "plain.dbf", fields), code::success);
  testing::append_row(t, {"del_info", "-1"});
  const std::vector<std::string> want = {line(false, {text("del_info"), number("-1")})};
  EXPECT_EQ(dump("dbfread", dir_ / "plain.dbf"), want);
  EXPECT_EQ(dump("dbf", dir_ / "plain.dbf"), want);
}

TEST_F(OutsideReaders, EngineReadsAndExtendsATableTheDbfLibraryWrote) {
  const std::filesystem::path path = dir_ / "made.dbf";
  std::string output;
  ASSERT_EQ(testing::run_checker("dbf_make.py", {path.string()}, output), 0) << output;

  table t;
  ASSERT_EQ(t.open(path), code::success);
  ASSERT_TRUE(t.has_memo_file());
  struct expect {
    const char* name;
    int64_t qty;
    double price;
    std::string note;
    bool deleted;
  };
  const std::vector<expect> rows = {{"first", 12, 3.25, "a short note", false},
                                    {"zweite \xC3\xA4", -7, -0.5, std::string(5000, 'x'), false},
                                    {"gone", 0, 0, "deleted row", true},
                                    {"", 0, 0, "", false}};
  size_t i = 0;
  for (int rc = t.top(); rc == code::success; rc = t.skip(), ++i) {
    ASSERT_LT(i, rows.size());
    EXPECT_EQ(testing::text_of(t, "NAME"), rows[i].name);
    int64_t qty = -1;
    double price = -1;
    EXPECT_EQ(t.get_integer("QTY", qty), code::success);
    EXPECT_EQ(t.get_number("PRICE", price), code::success);
    EXPECT_EQ(qty, rows[i].qty);
    EXPECT_EQ(price, rows[i].price);
    std::string note;
    EXPECT_EQ(t.get_text("NOTE", note), code::success);
    EXPECT_EQ(note, rows[i].note);
    EXPECT_EQ(t.deleted(), rows[i].deleted);
  }
  EXPECT_EQ(i, rows.size());

  // Rows the engine adds to that table are read by both libraries.
  testing::append_row(t, {"engine", "-3", "1.5", "from the engine"});
  ASSERT_EQ(t.close(), code::success);
  const std::string added =
      line(false, {text("engine"), number("-3"), number("1.5"), text("from the engine")});
  for (const char* library : {"dbfread", "dbf"}) {
    const auto lines = dump(library, path);
    ASSERT_EQ(lines.size(), 5u) << library;
    EXPECT_EQ(lines[4], added) << library;
    EXPECT_EQ(lines[2].substr(0, 1), "*") << library;
  }
}

}  // namespace
}  // namespace qr::xbase
