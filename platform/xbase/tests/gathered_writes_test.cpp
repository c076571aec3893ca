// Rows and memos a handle appends under its lock are gathered and written in large writes:
// other handles see them, each with its memo, when the writer unlocks (or when a megabyte has
// gathered), the writer sees them at once, an append without the lock is on disk when it
// returns, outside readers read the result, and a crash or a failed write loses only what was
// gathered and not yet written.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "platform/xbase/byte_order.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/indexed_table.h"
#include "platform/xbase/table.h"
#include "platform/xbase/tag_cursor.h"
#include "platform/xbase/tests/test_support.h"

namespace qr::xbase {
namespace {

const std::vector<field_def> fields = {{"SEQ", field_type::numeric, 8},
                                       {"NAME", field_type::character, 200},
                                       {"NOTE", field_type::memo, 10}};
const std::vector<tag_def> tags = {{"SEQ_TAG", "SEQ", true}, {"NAME_TAG", "UPPER(NAME)"}};

std::string name_for(int64_t seq) { return "row " + std::to_string(seq * 7919 % 100003); }
// Memos from none to several blocks, different for every row; row 30's too long to gather.
std::string note_for(int64_t seq) {
  std::string out;
  const int64_t parts = seq == 30 ? 20000 : seq % 37;
  for (int64_t i = 0; i < parts; ++i) out += "n" + std::to_string(seq) + ";";
  return out;
}

int append(table& t, int64_t seq) {
  int rc;
  if ((rc = t.append_start()) != code::success ||
      (rc = t.set_integer("SEQ", seq)) != code::success ||
      (rc = t.set_text("NAME", name_for(seq))) != code::success ||
      (rc = t.set_text("NOTE", note_for(seq))) != code::success)
    return rc;
  return t.append();
}

// Checks that `t` holds the rows 0 .. count-1 in order, each with its name and memo.
void expect_rows(table& t, uint32_t count, const char* who) {
  uint32_t rows = 0;
  ASSERT_EQ(t.record_count(rows), code::success) << who;
  ASSERT_EQ(rows, count) << who;
  for (uint32_t r = 1; r <= count; ++r) {
    ASSERT_EQ(t.go(r), code::success) << who << " row " << r;
    int64_t seq = -1;
    std::string note;
    ASSERT_EQ(t.get_integer("SEQ", seq), code::success);
    ASSERT_EQ(seq, int64_t(r - 1)) << who;
    ASSERT_EQ(testing::text_of(t, "NAME"), name_for(seq)) << who << " row " << r;
    ASSERT_EQ(t.get_text("NOTE", note), code::success);
    ASSERT_EQ(note, note_for(seq)) << who << " row " << r;
  }
}

// What a handle that takes no lock sees now: a count, and whole rows with their memos.
uint32_t visible_rows(const std::filesystem::path& path) {
  table reader;
  EXPECT_EQ(reader.open(path), code::success);
  uint32_t count = 0;
  EXPECT_EQ(reader.record_count(count), code::success);
  for (uint32_t r = 1; r <= count; ++r) {
    EXPECT_EQ(reader.go(r), code::success);
    int64_t seq = -1;
    std::string note;
    EXPECT_EQ(reader.get_integer("SEQ", seq), code::success);
    EXPECT_EQ(reader.get_text("NOTE", note), code::success);
    EXPECT_EQ(note, note_for(seq)) << "row " << r << " before its memo";
    if (note != note_for(seq)) break;
  }
  return count;
}

// The rows as Python's dbfread reads them: SEQ and the memo's length, one line each.
std::vector<std::string> outside_view(const std::filesystem::path& path) {
  std::string output;
  EXPECT_EQ(testing::run_checker("dbf_dump.py", {"dbfread", path.string()}, output), 0);
  std::vector<std::string> out;
  std::istringstream in(output);
  for (std::string l; std::getline(in, l);) {
    std::vector<std::string> v;
    std::istringstream cols(l);
    for (std::string c; std::getline(cols, c, '\t');) v.push_back(c);
    out.push_back(v.size() == 4 ? v[1] + " " + std::to_string(v[3].size()) : "bad: " + l);
  }
  return out;
}

std::vector<std::string> expected_outside_view(uint32_t count) {
  std::vector<std::string> out;
  for (uint32_t seq = 0; seq < count; ++seq)
    out.push_back("n:" + std::to_string(seq) + " " + std::to_string(2 + 2 * note_for(seq).size()));
  return out;
}

class GatheredWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    indexed_table t;
    ASSERT_EQ(t.create(path(), fields, tags), code::success);
  }
  std::filesystem::path path() const { return dir_ / "GATHER.DBF"; }
  // Rows 0 .. count-1, each written at once.
  void append_without_lock(int64_t count) {
    indexed_table t;
    ASSERT_EQ(t.open(path(), tags), code::success);
    for (int64_t seq = 0; seq < count; ++seq) ASSERT_EQ(append(t.data(), seq), code::success);
  }
  static void expect_exit_zero(pid_t child) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), 0);
  }

  testing::temp_folder dir_;
};

TEST_F(GatheredWrites, OtherHandlesSeeTheRowsWhenTheWriterUnlocks) {
  indexed_table writer;
  ASSERT_EQ(writer.open(path(), tags), code::success);
  table& w = writer.data();
  ASSERT_EQ(w.lock_all(), code::success);
  for (int64_t seq = 0; seq < 60; ++seq) ASSERT_EQ(append(w, seq), code::success);

  EXPECT_EQ(visible_rows(path()), 0u);
  // The writer itself reads its rows and memos, and seeks them through its tags.
  expect_rows(w, 60, "writer");
  std::vector<uint8_t> images;
  ASSERT_EQ(w.read_rows(59, 2, images), code::success);
  EXPECT_EQ(images.size(), 2u * w.layout().record_length());
  tag_cursor cursor(w, writer.index());
  ASSERT_EQ(cursor.select("SEQ_TAG"), code::success);
  ASSERT_EQ(cursor.seek(41.0), code::success);
  EXPECT_EQ(w.recno(), 42u);

  ASSERT_EQ(w.unlock(), code::success);
  EXPECT_EQ(visible_rows(path()), 60u);
  table reader;
  ASSERT_EQ(reader.open(path()), code::success);
  expect_rows(reader, 60, "reader");
  EXPECT_EQ(outside_view(path()), expected_outside_view(60));
}

TEST_F(GatheredWrites, AnAppendWithoutTheLockIsOnDiskAtOnce) {
  indexed_table writer;
  ASSERT_EQ(writer.open(path(), tags), code::success);
  for (int64_t seq = 0; seq < 3; ++seq) {
    ASSERT_EQ(append(writer.data(), seq), code::success);
    EXPECT_FALSE(writer.data().locked());
    EXPECT_EQ(visible_rows(path()), uint32_t(seq + 1));
    const std::vector<uint8_t> bytes = testing::read_bytes(path());
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(load_le32(&bytes[4]), uint32_t(seq + 1)) << "the header's row count";
  }
}

TEST_F(GatheredWrites, ManyRowsCrossTheGatheringLimitAndReadBackExactly) {
  // Some 2.6 MB of rows and as much memo text: several writes while the lock is held.
  const uint32_t total = 12000;
  indexed_table writer;
  ASSERT_EQ(writer.open(path(), tags), code::success);
  table& w = writer.data();
  ASSERT_EQ(w.lock_all(), code::success);
  uint32_t seen_while_locked = 0;
  for (uint32_t seq = 0; seq < total; ++seq) {
    ASSERT_EQ(append(w, seq), code::success);
    if (seq % 3000 == 2999) {
      // A reader sees some whole rows by now, never more than were appended.
      const uint32_t visible = visible_rows(path());
      EXPECT_LE(visible, seq + 1);
      EXPECT_GE(visible, seen_while_locked);
      seen_while_locked = visible;
    }
  }
  EXPECT_GT(seen_while_locked, 0u) << "gathered rows wait for the unlock without bound";
  EXPECT_LT(seen_while_locked, total);
  ASSERT_EQ(w.unlock(), code::success);
  ASSERT_EQ(writer.close(), code::success);

  indexed_table again;
  ASSERT_EQ(again.open(path(), tags), code::success);
  expect_rows(again.data(), total, "reopened");
  // The index followed every row.
  tag_cursor cursor(again.data(), again.index());
  ASSERT_EQ(cursor.select("SEQ_TAG"), code::success);
  for (uint32_t seq = 0; seq < total; seq += 997) {
    ASSERT_EQ(cursor.seek(double(seq)), code::success);
    EXPECT_EQ(again.data().recno(), seq + 1);
  }
  EXPECT_EQ(outside_view(path()), expected_outside_view(total));
}

TEST_F(GatheredWrites, ChangesPacksAndCompactionUnderTheLock) {
  indexed_table writer;
  ASSERT_EQ(writer.open(path(), tags), code::success);
  table& w = writer.data();
  for (int64_t seq = 0; seq < 10; ++seq) ASSERT_EQ(append(w, seq), code::success);
  ASSERT_EQ(w.lock_all(), code::success);
  for (int64_t seq = 10; seq < 30; ++seq) ASSERT_EQ(append(w, seq), code::success);

  // A row written before the lock gets a new memo: other handles see the row with it at once.
  ASSERT_EQ(w.go(4), code::success);
  ASSERT_EQ(w.set_text("NOTE", "a new note for row four"), code::success);
  ASSERT_EQ(w.flush(), code::success);
  {
    table reader;
    ASSERT_EQ(reader.open(path()), code::success);
    ASSERT_EQ(reader.go(4), code::success);
    EXPECT_EQ(testing::text_of(reader, "NOTE"), "a new note for row four");
    uint32_t count = 0;
    ASSERT_EQ(reader.record_count(count), code::success);
    EXPECT_EQ(count, 10u);
  }
  // A gathered row changes in memory; another is deleted and packed away with the lock held.
  ASSERT_EQ(w.go(15), code::success);
  ASSERT_EQ(w.set_text("NAME", "changed"), code::success);
  ASSERT_EQ(w.set_text("NOTE", "changed note"), code::success);
  ASSERT_EQ(w.flush(), code::success);
  ASSERT_EQ(w.go(20), code::success);
  ASSERT_EQ(w.delete_row(), code::success);
  ASSERT_EQ(w.pack(), code::success);
  ASSERT_EQ(w.compact_memo(), code::success);
  for (int64_t seq = 30; seq < 35; ++seq) ASSERT_EQ(append(w, seq), code::success);
  ASSERT_EQ(w.unlock(), code::success);

  table reader;
  ASSERT_EQ(reader.open(path()), code::success);
  std::vector<int64_t> want;
  for (int64_t seq = 0; seq < 35; ++seq)
    if (seq != 19) want.push_back(seq);
  uint32_t count = 0;
  ASSERT_EQ(reader.record_count(count), code::success);
  ASSERT_EQ(count, want.size());
  for (uint32_t r = 1; r <= count; ++r) {
    ASSERT_EQ(reader.go(r), code::success);
    const int64_t seq = want[r - 1];
    int64_t got = -1;
    ASSERT_EQ(reader.get_integer("SEQ", got), code::success);
    EXPECT_EQ(got, seq);
    const std::string note = seq == 3    ? "a new note for row four"
                             : seq == 14 ? "changed note"
                                         : note_for(seq);
    EXPECT_EQ(testing::text_of(reader, "NOTE"), note) << "row " << r;
    EXPECT_EQ(testing::text_of(reader, "NAME"), seq == 14 ? "changed" : name_for(seq));
  }
}

// Rows already in the file changed one after another under the lock (a walk that reads ahead
// and writes the changes back together): the writer reads its changes back however it reads,
// a pack keeps them, and other handles and the index have them all once the lock ends.
TEST_F(GatheredWrites, RowsChangedOneAfterAnotherUnderTheLockReadBackExactly) {
  append_without_lock(400);
  indexed_table writer;
  ASSERT_EQ(writer.open(path(), tags), code::success);
  table& w = writer.data();
  ASSERT_EQ(w.lock_all(), code::success);
  auto changed_name = [](int64_t seq) { return "changed " + std::to_string(seq); };
  auto changed = [](int64_t seq) { return seq % 3 != 2 && seq != 150; };
  for (uint32_t r = 1; r <= 400; ++r) {
    const int64_t seq = int64_t(r - 1);
    if (!changed(seq)) continue;
    ASSERT_EQ(w.go(r), code::success);
    ASSERT_EQ(w.set_text("NAME", changed_name(seq)), code::success);
    // Now and then a new memo too, which goes to the file at once.
    if (seq % 50 == 0) {
      ASSERT_EQ(w.set_text("NOTE", "note " + std::to_string(seq)), code::success);
    }
    ASSERT_EQ(w.flush(), code::success);
    if (r == 200) {
      // Back and forth over what was just changed, and all of it in one read.
      for (uint32_t back : {199u, 5u, 131u, 198u}) {
        ASSERT_EQ(w.go(back), code::success);
        const int64_t b = int64_t(back - 1);
        EXPECT_EQ(testing::text_of(w, "NAME"), changed(b) ? changed_name(b) : name_for(b));
      }
      std::vector<uint8_t> images;
      ASSERT_EQ(w.read_rows(1, 400, images), code::success);
      const size_t length = w.layout().record_length();
      const field_info& name = w.layout().field(w.field_index("NAME"));
      for (uint32_t k = 0; k < 400; ++k) {
        std::string got(reinterpret_cast<const char*>(&images[k * length + name.offset]),
                        name.length);
        got.erase(got.find_last_not_of(' ') + 1);
        const int64_t b = int64_t(k);
        EXPECT_EQ(got, k < 200 && changed(b) ? changed_name(b) : name_for(b)) << "row " << k + 1;
      }
    }
  }
  // Row 151 goes; the changes on either side of it stay.
  ASSERT_EQ(w.go(151), code::success);
  ASSERT_EQ(w.delete_row(), code::success);
  ASSERT_EQ(w.pack(), code::success);
  ASSERT_EQ(w.unlock(), code::success);

  indexed_table reader;
  ASSERT_EQ(reader.open(path(), tags), code::success);
  table& t = reader.data();
  uint32_t count = 0;
  ASSERT_EQ(t.record_count(count), code::success);
  ASSERT_EQ(count, 399u);
  tag_cursor cursor(t, reader.index());
  ASSERT_EQ(cursor.select("NAME_TAG"), code::success);
  for (uint32_t r = 1; r <= count; ++r) {
    const int64_t seq = r <= 150 ? int64_t(r - 1) : int64_t(r);
    ASSERT_EQ(t.go(r), code::success);
    int64_t got = -1;
    ASSERT_EQ(t.get_integer("SEQ", got), code::success);
    ASSERT_EQ(got, seq);
    const std::string name = changed(seq) ? changed_name(seq) : name_for(seq);
    EXPECT_EQ(testing::text_of(t, "NAME"), name) << "row " << r;
    EXPECT_EQ(testing::text_of(t, "NOTE"),
              changed(seq) && seq % 50 == 0 ? "note " + std::to_string(seq) : note_for(seq));
    // The index has the row under its new name.
    std::string upper = name;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_EQ(cursor.seek(upper), code::success) << name;
    EXPECT_EQ(t.recno(), r) << name;
  }
}

TEST_F(GatheredWrites, ACrashUnderTheLockLosesOnlyRowsNotYetWritten) {
  append_without_lock(100);
  // A child appends past the gathering limit under the lock and dies without unlocking.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    indexed_table t;
    if (t.open(path(), tags) != code::success || t.data().lock_all() != code::success) ::_exit(1);
    for (int64_t seq = 100; seq < 7000; ++seq)
      if (append(t.data(), seq) != code::success) ::_exit(2);
    ::_exit(0);
  }
  expect_exit_zero(child);

  // Every row written before the crash is whole with its memo; the index, left part-way, is
  // rebuilt by the first handle that reads it while nobody holds the lock, and holds those
  // rows.
  const uint32_t written = visible_rows(path());
  EXPECT_GT(written, 100u);
  EXPECT_LT(written, 7000u);
  indexed_table t;
  ASSERT_EQ(t.open(path(), tags), code::success);
  expect_rows(t.data(), written, "after the crash");
  tag_cursor cursor(t.data(), t.index());
  ASSERT_EQ(cursor.select("NAME_TAG"), code::success);
  uint32_t entries = 0;
  for (int rc = cursor.top(); rc == code::success; rc = cursor.skip()) ++entries;
  EXPECT_EQ(entries, written);
  ASSERT_EQ(cursor.select("SEQ_TAG"), code::success);
  ASSERT_EQ(cursor.seek(double(written - 1)), code::success);
  EXPECT_EQ(t.data().recno(), written);
  EXPECT_EQ(cursor.seek(double(written)), code::eof);
}

TEST_F(GatheredWrites, AFailedWriteLosesOnlyTheGatheredRows) {
  append_without_lock(100);
  // A child whose files may not grow past 256 KB appends under the lock until a write fails.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{256 * 1024, 256 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
    indexed_table t;
    if (t.open(path(), tags) != code::success || t.data().lock_all() != code::success) ::_exit(11);
    int rc = code::success;
    for (int64_t seq = 100; seq < 40000 && rc == code::success; ++seq) rc = append(t.data(), seq);
    if (rc != code::err_write) ::_exit(12);
    // The handle goes on: its rows before the failure stay, the gathered ones are gone.
    uint32_t count = 0;
    if (t.data().record_count(count) != code::success || count < 100) ::_exit(13);
    if (t.data().unlock() != code::success) ::_exit(14);
    ::_exit(t.close() == code::success ? 0 : 15);
  }
  expect_exit_zero(child);

  indexed_table t;
  ASSERT_EQ(t.open(path(), tags), code::success);
  uint32_t count = 0;
  ASSERT_EQ(t.data().record_count(count), code::success);
  EXPECT_GE(count, 100u);
  expect_rows(t.data(), count, "after the failure");
  // The index holds exactly the rows there are.
  tag_cursor cursor(t.data(), t.index());
  ASSERT_EQ(cursor.select("SEQ_TAG"), code::success);
  uint32_t entries = 0;
  for (int rc = cursor.top(); rc == code::success; rc = cursor.skip()) {
    EXPECT_EQ(t.data().recno(), entries + 1);
    ++entries;
  }
  EXPECT_EQ(entries, count);
  // And the table takes rows again.
  ASSERT_EQ(append(t.data(), count), code::success);
  EXPECT_EQ(visible_rows(path()), count + 1);
}

}  // namespace
}  // namespace qr::xbase
