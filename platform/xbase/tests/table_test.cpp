// Tables: column lists, rows and their order, columns at their width limits, moves, deleting,
// recalling and packing, several handles on one table, and the observer's hooks.

#include "platform/xbase/table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/xbase/codes.h"
#include "platform/xbase/table_observer.h"
#include "platform/xbase/tests/test_support.h"

namespace qr::xbase {
namespace {

using testing::append_row;
using testing::text_of;

const std::vector<field_def> people = {{"NAME", field_type::character, 10},
                                       {"AGE", field_type::numeric, 4},
                                       {"NOTE", field_type::memo, 10}};

class TableTest : public ::testing::Test {
 protected:
  std::filesystem::path path() const { return dir_ / "PEOPLE.DBF"; }
  void create_with(const std::vector<std::vector<std::string>>& rows) {
    ASSERT_EQ(t_.create(path(), people), code::success);
    for (const auto& r : rows) append_row(t_, r);
  }
  std::vector<std::string> names(table& t) {
    std::vector<std::string> out;
    for (int rc = t.top(); rc == code::success; rc = t.skip()) out.push_back(text_of(t, "NAME"));
    return out;
  }

  testing::temp_folder dir_;
  table t_;
};

TEST(TableDefinition, RefusesBadColumnLists) {
  using F = field_def;
  using T = field_type;
  const std::vector<std::vector<F>> bad = {
      {},
      {{"", T::character, 5}},
      {{"ELEVENCHARS", T::character, 5}},
      {{"1ST", T::character, 5}},
      {{"_X", T::character, 5}},
      {{"A-B", T::character, 5}},
      {{"NAME", T::character, 5}, {"name", T::numeric, 5}},
      {{"C", T::character, 0}},
      {{"C", T::character, 255}},
      {{"C", T::character, 5, 1}},
      {{"N", T::numeric, 0}},
      {{"N", T::numeric, 21}},
      {{"N", T::numeric, 20, 16}},
      {{"N", T::numeric, 5, 4}},
      {{"M", T::memo, 4}},
      {{"X", field_type('D'), 8}},
  };
  testing::temp_folder dir;
  for (size_t i = 0; i < bad.size(); ++i) {
    table t;
    EXPECT_EQ(t.create(dir / "BAD.DBF", bad[i]), code::err_definition) << "case " << i;
    EXPECT_FALSE(std::filesystem::exists(dir / "BAD.DBF"));
  }
  std::vector<F> many;
  for (int i = 0; i < 256; ++i) many.push_back({"F" + std::to_string(i), T::character, 254});
  table t;
  EXPECT_EQ(t.create(dir / "BAD.DBF", many), code::err_definition);
  many.pop_back();
  EXPECT_EQ(t.create(dir / "WIDE.DBF", many), code::success);
  EXPECT_EQ(t.layout().record_length(), 1 + 255 * 254);
  const std::vector<F> limits = {{"lower_ok9", T::numeric, 20, 15}, {"M", T::memo, 0}};
  EXPECT_EQ(t.create(dir / "LIMITS.DBF", limits), code::success);
  EXPECT_EQ(t.field_index("LOWER_OK9"), 0);
  EXPECT_EQ(t.field_index("m"), 1);
  EXPECT_EQ(t.field_index("NONE"), code::err_field);
}

TEST_F(TableTest, CreateNeverReplacesATable) {
  create_with({{"kept", "1", "memo"}});
  t_.close();
  const auto before = testing::read_bytes(path());
  table other;
  EXPECT_EQ(other.create(path(), people), code::err_exists);
  EXPECT_EQ(testing::read_bytes(path()), before);
  ASSERT_EQ(other.open(path()), code::success);
  ASSERT_EQ(other.top(), code::success);
  EXPECT_EQ(text_of(other, "NOTE"), "memo");
  // No temporary files are left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                          std::filesystem::directory_iterator()),
            2);
}

TEST_F(TableTest, CompanionFilesAreMadeBeforeAnyoneCanUseTheTable) {
  create_options options;
  options.structural_index = true;
  int lock_while_making = code::success;
  options.make_companions = [&](const std::filesystem::path& p) {
    EXPECT_TRUE(std::filesystem::exists(dir_ / "PEOPLE.FPT"));
    table other;
    EXPECT_EQ(other.open(p), code::success);
    lock_while_making = other.lock_all(0);
    testing::write_bytes(dir_ / "PEOPLE.CDX", {1, 2, 3});
    return code::success;
  };
  ASSERT_EQ(t_.create(path(), people, options), code::success);
  EXPECT_EQ(lock_while_making, code::locked);
  EXPECT_TRUE(t_.has_structural_index());
  EXPECT_EQ(t_.lock_all(0), code::success);

  // A companion that cannot be made undoes the table.
  options.make_companions = [](const std::filesystem::path&) { return code::err_create; };
  table failed;
  EXPECT_EQ(failed.create(dir_ / "OTHER.DBF", people, options), code::err_create);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "OTHER.DBF"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "OTHER.FPT"));
}

TEST_F(TableTest, OpenReportsAMissingTable) {
  EXPECT_EQ(t_.open(dir_ / "NONE.DBF"), code::not_found);
  EXPECT_EQ(t_.open(dir_ / "no-folder" / "NONE.DBF"), code::not_found);
  EXPECT_FALSE(t_.is_open());
  std::filesystem::create_directory(dir_ / "folder.dbf");
  EXPECT_EQ(t_.open(dir_ / "folder.dbf"), code::err_open);
}

TEST_F(TableTest, RowsAreKeptInOrderAndSurviveReopening) {
  create_with({{"ann", "31", "first"}, {"bob", "-7", ""}, {"cy", "", "third"}});
  uint32_t count = 0;
  ASSERT_EQ(t_.record_count(count), code::success);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(t_.recno(), 3u);
  ASSERT_EQ(t_.close(), code::success);

  ASSERT_EQ(t_.open(path()), code::success);
  EXPECT_EQ(names(t_), (std::vector<std::string>{"ann", "bob", "cy"}));
  ASSERT_EQ(t_.go(2), code::success);
  int64_t age = 0;
  ASSERT_EQ(t_.get_integer("AGE", age), code::success);
  EXPECT_EQ(age, -7);
  std::string raw;
  ASSERT_EQ(t_.get_text("NAME", raw), code::success);
  EXPECT_EQ(raw, "bob       ");
  ASSERT_EQ(t_.get_text("AGE", raw), code::success);
  EXPECT_EQ(raw, "  -7");
  EXPECT_EQ(text_of(t_, "NOTE"), "");
  ASSERT_EQ(t_.go(3), code::success);
  double blank = -1;
  ASSERT_EQ(t_.get_number("AGE", blank), code::success);
  EXPECT_EQ(blank, 0);  // never set: blanks read as 0

  ASSERT_EQ(t_.set_text("NAME", "bobby"), code::success);
  ASSERT_EQ(t_.set_text("NOTE", "changed"), code::success);
  EXPECT_TRUE(t_.changed());
  ASSERT_EQ(t_.top(), code::success);  // a move writes the change
  ASSERT_EQ(t_.go(3), code::success);
  EXPECT_EQ(text_of(t_, "NAME"), "bobby");
  EXPECT_EQ(text_of(t_, "NOTE"), "changed");
}

TEST_F(TableTest, ColumnsAtTheirWidthLimits) {
  const std::vector<field_def> fields = {{"C1", field_type::character, 1},
                                         {"C254", field_type::character, 254},
                                         {"N1", field_type::numeric, 1},
                                         {"N20", field_type::numeric, 20},
                                         {"N2D", field_type::numeric, 6, 2}};
  ASSERT_EQ(t_.create(dir_ / "W.DBF", fields), code::success);
  ASSERT_EQ(t_.append_start(), code::success);
  ASSERT_EQ(t_.set_text("C1", "xyz"), code::success);
  ASSERT_EQ(t_.set_text("C254", std::string(254, 'a') + "overflow"), code::success);
  ASSERT_EQ(t_.set_integer("N1", 9), code::success);
  EXPECT_EQ(t_.set_integer("N1", 10), code::err_overflow);
  EXPECT_EQ(t_.set_integer("N1", -1), code::err_overflow);
  ASSERT_EQ(t_.set_integer("N20", INT64_MIN), code::success);
  ASSERT_EQ(t_.set_number("N2D", -9.99), code::success);
  EXPECT_EQ(t_.set_number("N2D", -100), code::err_overflow);
  EXPECT_EQ(t_.set_text("N2D", "abc"), code::err_field_value);
  EXPECT_EQ(t_.set_number("C1", 1), code::err_field_type);
  EXPECT_EQ(t_.set_integer("NONE", 1), code::err_field);
  ASSERT_EQ(t_.append(), code::success);
  t_.close();

  ASSERT_EQ(t_.open(dir_ / "W.DBF"), code::success);
  ASSERT_EQ(t_.top(), code::success);
  std::string s;
  ASSERT_EQ(t_.get_text("C1", s), code::success);
  EXPECT_EQ(s, "x");
  ASSERT_EQ(t_.get_text("C254", s), code::success);
  EXPECT_EQ(s, std::string(254, 'a'));
  int64_t i = 0;
  ASSERT_EQ(t_.get_integer("N1", i), code::success);
  EXPECT_EQ(i, 9);
  ASSERT_EQ(t_.get_integer("N20", i), code::success);
  EXPECT_EQ(i, INT64_MIN);
  double d = 0;
  ASSERT_EQ(t_.get_number("N2D", d), code::success);
  EXPECT_EQ(d, -9.99);
  ASSERT_EQ(t_.get_text("N2D", s), code::success);
  EXPECT_EQ(s, " -9.99");
  EXPECT_EQ(t_.get_number("C1", d), code::err_field_type);

  // Numbers set as text are written in the column's own form; blank text blanks them.
  ASSERT_EQ(t_.set_text("N2D", " 3.5 "), code::success);
  ASSERT_EQ(t_.get_text("N2D", s), code::success);
  EXPECT_EQ(s, "  3.50");
  ASSERT_EQ(t_.set_text("N2D", "  "), code::success);
  ASSERT_EQ(t_.get_text("N2D", s), code::success);
  EXPECT_EQ(s, "      ");
}

TEST_F(TableTest, MovesAndTheEnd) {
  ASSERT_EQ(t_.create(path(), people), code::success);
  EXPECT_EQ(t_.top(), code::eof);
  EXPECT_TRUE(t_.eof());
  EXPECT_EQ(t_.set_text("NAME", "x"), code::err_record);
  EXPECT_EQ(t_.delete_row(), code::err_record);
  for (const char* n : {"a", "b", "c"}) append_row(t_, {n, "1", ""});
  EXPECT_EQ(t_.go(0), code::err_record);
  EXPECT_EQ(t_.go(4), code::err_record);
  ASSERT_EQ(t_.go(2), code::success);
  EXPECT_EQ(t_.skip(2), code::eof);
  EXPECT_TRUE(t_.eof());
  EXPECT_EQ(t_.recno(), 4u);
  std::string s;
  ASSERT_EQ(t_.get_text("NAME", s), code::success);
  EXPECT_EQ(s, std::string(10, ' '));
  ASSERT_EQ(t_.skip(-1), code::success);
  EXPECT_EQ(text_of(t_, "NAME"), "c");
  EXPECT_EQ(t_.skip(-5), code::bof);
  EXPECT_EQ(t_.recno(), 1u);
  ASSERT_EQ(t_.bottom(), code::success);
  EXPECT_EQ(text_of(t_, "NAME"), "c");

  // A new row that is not appended is dropped by a move.
  ASSERT_EQ(t_.append_start(), code::success);
  ASSERT_EQ(t_.set_text("NAME", "dropped"), code::success);
  EXPECT_EQ(t_.recno(), 0u);
  ASSERT_EQ(t_.top(), code::success);
  uint32_t count = 0;
  ASSERT_EQ(t_.record_count(count), code::success);
  EXPECT_EQ(count, 3u);

  // discard drops a change.
  ASSERT_EQ(t_.set_text("NAME", "zzz"), code::success);
  ASSERT_EQ(t_.discard(), code::success);
  EXPECT_EQ(text_of(t_, "NAME"), "a");
  ASSERT_EQ(t_.skip(), code::success);
  ASSERT_EQ(t_.top(), code::success);
  EXPECT_EQ(text_of(t_, "NAME"), "a");
}

TEST_F(TableTest, BlankClearsEveryColumnButTheMark) {
  create_with({{"ann", "31", "memo"}});
  ASSERT_EQ(t_.top(), code::success);
  ASSERT_EQ(t_.delete_row(), code::success);
  ASSERT_EQ(t_.blank(), code::success);
  ASSERT_EQ(t_.flush(), code::success);
  ASSERT_EQ(t_.go(1), code::success);
  EXPECT_TRUE(t_.deleted());
  EXPECT_EQ(text_of(t_, "NAME"), "");
  EXPECT_EQ(text_of(t_, "NOTE"), "");
  std::string age;
  ASSERT_EQ(t_.get_text("AGE", age), code::success);
  EXPECT_EQ(age, "    ");
}

TEST_F(TableTest, DeleteRecallAndPack) {
  create_with({{"a", "1", "memo a"},
               {"b", "2", "memo b"},
               {"c", "3", ""},
               {"d", "4", "memo d"},
               {"e", "5", "memo e"}});
  for (uint32_t r : {2u, 4u, 5u}) {
    ASSERT_EQ(t_.go(r), code::success);
    ASSERT_EQ(t_.delete_row(), code::success);
  }
  ASSERT_EQ(t_.go(5), code::success);
  EXPECT_TRUE(t_.deleted());
  ASSERT_EQ(t_.recall(), code::success);
  ASSERT_EQ(t_.flush(), code::success);

  // Deleted rows stay until the pack.
  uint32_t count = 0;
  ASSERT_EQ(t_.record_count(count), code::success);
  EXPECT_EQ(count, 5u);
  std::vector<bool> marks;
  for (int rc = t_.top(); rc == code::success; rc = t_.skip()) marks.push_back(t_.deleted());
  EXPECT_EQ(marks, (std::vector<bool>{false, true, false, true, false}));

  ASSERT_EQ(t_.pack(), code::success);
  EXPECT_EQ(t_.recno(), 0u);
  ASSERT_EQ(t_.record_count(count), code::success);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(names(t_), (std::vector<std::string>{"a", "c", "e"}));
  ASSERT_EQ(t_.go(3), code::success);
  EXPECT_EQ(text_of(t_, "NOTE"), "memo e");
  EXPECT_FALSE(t_.deleted());
  const auto bytes = testing::read_bytes(path());
  EXPECT_EQ(bytes.size(), t_.layout().record_length() * 3u + 32 + 3 * 32 + 1 + 1);
  EXPECT_EQ(bytes.back(), 0x1A);

  // Packing a table without deleted rows changes nothing.
  ASSERT_EQ(t_.pack(), code::success);
  EXPECT_EQ(testing::read_bytes(path()), bytes);
}

TEST_F(TableTest, PackOfManyRows) {
  const std::vector<field_def> fields = {{"N", field_type::numeric, 8},
                                         {"PAD", field_type::character, 100}};
  ASSERT_EQ(t_.create(path(), fields), code::success);
  const int rows = 3000;  // more rows than one batch of the pack holds
  for (int i = 1; i <= rows; ++i) {
    ASSERT_EQ(t_.append_start(), code::success);
    ASSERT_EQ(t_.set_integer("N", i), code::success);
    ASSERT_EQ(t_.set_text("PAD", std::string(size_t(i % 100), 'p')), code::success);
    if (i % 3 == 0) {
      ASSERT_EQ(t_.delete_row(), code::success);
    }
    ASSERT_EQ(t_.append(), code::success);
  }
  ASSERT_EQ(t_.pack(), code::success);
  int expected = 0;
  int seen = 0;
  for (int rc = t_.top(); rc == code::success; rc = t_.skip()) {
    do ++expected;
    while (expected % 3 == 0);
    int64_t n = 0;
    ASSERT_EQ(t_.get_integer("N", n), code::success);
    ASSERT_EQ(n, expected);
    ASSERT_EQ(text_of(t_, "PAD"), std::string(size_t(expected % 100), 'p'));
    ++seen;
  }
  EXPECT_EQ(seen, rows - rows / 3);
}

TEST_F(TableTest, HandlesKeepEachOthersChangesToOtherColumns) {
  create_with({{"ann", "31", "note"}});
  table other;
  ASSERT_EQ(other.open(path()), code::success);
  ASSERT_EQ(t_.go(1), code::success);
  ASSERT_EQ(other.go(1), code::success);
  ASSERT_EQ(t_.set_text("NAME", "anne"), code::success);
  ASSERT_EQ(other.set_integer("AGE", 32), code::success);
  ASSERT_EQ(other.set_text("NOTE", "new note"), code::success);
  ASSERT_EQ(t_.flush(), code::success);
  ASSERT_EQ(other.flush(), code::success);
  // The second write took the row as the first left it.
  EXPECT_EQ(text_of(other, "NAME"), "anne");

  table third;
  ASSERT_EQ(third.open(path()), code::success);
  ASSERT_EQ(third.top(), code::success);
  EXPECT_EQ(text_of(third, "NAME"), "anne");
  EXPECT_EQ(text_of(third, "AGE"), "  32");
  EXPECT_EQ(text_of(third, "NOTE"), "new note");

  // Rows appended through one handle are seen by the others.
  append_row(other, {"bob", "40", ""});
  ASSERT_EQ(third.skip(), code::success);
  EXPECT_EQ(text_of(third, "NAME"), "bob");
}

TEST_F(TableTest, ReadOnlyFilesOpenForReading) {
  if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
  create_with({{"ann", "31", "note"}});
  t_.close();
  ::chmod(path().c_str(), 0444);
  ::chmod((dir_ / "PEOPLE.FPT").c_str(), 0444);
  ASSERT_EQ(t_.open(path()), code::success);
  EXPECT_FALSE(t_.writable());
  ASSERT_EQ(t_.top(), code::success);
  EXPECT_EQ(text_of(t_, "NOTE"), "note");
  EXPECT_EQ(t_.set_text("NAME", "x"), code::err_read_only);
  EXPECT_EQ(t_.append_start(), code::err_read_only);
  EXPECT_EQ(t_.pack(), code::err_read_only);
  // Its lock is a read lock: it keeps writers out while the handle reads, and writes nothing.
  EXPECT_EQ(t_.lock_all(0), code::success);
  EXPECT_EQ(t_.set_text("NAME", "x"), code::err_read_only);
  EXPECT_EQ(t_.unlock(), code::success);
}

// Records what the table tells it and refuses rows whose NAME is "dup".
class recording_observer : public table_observer {
 public:
  int locked(table&) override { return ++locks, code::success; }
  int unlocking(table&) override { return ++unlocks, code::success; }
  int before_append(table& t, uint32_t recno, row_view row) override {
    events.push_back("before_append " + std::to_string(recno) + " " + name(t, row));
    return name(t, row) == "dup" ? code::unique : code::success;
  }
  int after_append(table& t, uint32_t recno, row_view row) override {
    events.push_back("after_append " + std::to_string(recno) + " " + name(t, row));
    return code::success;
  }
  int before_update(table& t, uint32_t recno, row_view before, row_view after) override {
    events.push_back("before_update " + std::to_string(recno) + " " + name(t, before) + ">" +
                     name(t, after) + (after.deleted() ? "*" : ""));
    return name(t, after) == "dup" ? code::unique : code::success;
  }
  int after_update(table&, uint32_t recno, row_view, row_view) override {
    events.push_back("after_update " + std::to_string(recno));
    return code::success;
  }
  int after_pack(table&) override {
    events.push_back("after_pack");
    return code::success;
  }

  static std::string name(const table& t, row_view row) {
    const field_info& f = t.layout().field(t.field_index("NAME"));
    std::string s(reinterpret_cast<const char*>(row.bytes.data()) + f.offset, f.length);
    return s.erase(s.find_last_not_of(' ') + 1);
  }

  int locks = 0, unlocks = 0;
  std::vector<std::string> events;
};

TEST_F(TableTest, ObserverSeesEveryWriteAndCanRefuseIt) {
  ASSERT_EQ(t_.create(path(), people), code::success);
  recording_observer observer;
  t_.set_observer(&observer);
  append_row(t_, {"ann", "1", "note"});
  const auto memo_size = std::filesystem::file_size(dir_ / "PEOPLE.FPT");

  ASSERT_EQ(t_.append_start(), code::success);
  ASSERT_EQ(t_.set_text("NAME", "dup"), code::success);
  ASSERT_EQ(t_.set_text("NOTE", "never stored"), code::success);
  EXPECT_EQ(t_.append(), code::unique);
  EXPECT_EQ(t_.recno(), 0u);
  uint32_t count = 0;
  ASSERT_EQ(t_.record_count(count), code::success);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(std::filesystem::file_size(dir_ / "PEOPLE.FPT"), memo_size);

  ASSERT_EQ(t_.lock_all(), code::success);
  ASSERT_EQ(t_.go(1), code::success);
  ASSERT_EQ(t_.set_text("NAME", "dup"), code::success);
  EXPECT_EQ(t_.unlock(), code::unique);  // the refused change is dropped, the lock released
  EXPECT_FALSE(t_.locked());
  EXPECT_EQ(text_of(t_, "NAME"), "ann");
  ASSERT_EQ(t_.go(1), code::success);
  EXPECT_EQ(text_of(t_, "NAME"), "ann");

  ASSERT_EQ(t_.delete_row(), code::success);
  ASSERT_EQ(t_.flush(), code::success);
  ASSERT_EQ(t_.pack(), code::success);
  EXPECT_EQ(observer.events,
            (std::vector<std::string>{"before_append 1 ann", "after_append 1 ann",
                                      "before_append 2 dup", "before_update 1 ann>dup",
                                      "before_update 1 ann>ann*", "after_update 1", "after_pack"}));
  EXPECT_EQ(observer.locks, 5);  // three writes on their own, one explicit lock, the pack
  EXPECT_EQ(observer.unlocks, 5);
}

}  // namespace
}  // namespace qr::xbase
