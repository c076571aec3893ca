/*
 * Checks how the binary log history is read, which log names are accepted, and how the list is
 * sorted. The fixture has Python write records of 1960 bytes into the program folder, and
 * read_log_history turns them into entries, telling through a flag whether the file opened. The
 * sort tests need no file: they feed clicks to header_clicked and hand-made entries to
 * sort_log_entries, where the order of ties depends on the order the entries come in.
 */
#include "desktop/app/log_history.h"

#include <cstdlib>

#include "desktop/app/tests/desktop_fixture.h"

namespace qr::desktop {
namespace {

// logs.db written by Python's struct module at the engine's offsets, so the reader is checked
// against the layout rather than against itself.
class LogHistoryTest : public DesktopFixture {
 protected:
  std::string db() const { return program_ + "/logs.db"; }
  // Rows: (activity, script, set URL, log path, deleted); `cut` bytes are taken off the end.
  void write_db(const std::string& rows, int cut = 0) {
    const std::string script = program_ + "/write_logs.py";
    // The '<i' format fixes little-endian four-byte numbers whatever the machine, and the 's'
    // formats pad short texts with zero bytes.
    write(script,
          "import struct, sys\n"
          "rows = " + rows + "\n"
          "out = bytearray()\n"
          "for act, name, url, log, deleted in rows:\n"
          "    r = bytearray(1960)\n"
          "    struct.pack_into('243s', r, 9, name.encode())\n"
          "    struct.pack_into('243s', r, 534, url.encode())\n"
          "    struct.pack_into('244s', r, 1048, log.encode())\n"
          "    struct.pack_into('<i', r, 1308, act)\n"
          "    struct.pack_into('<i', r, 1684, deleted)\n"
          "    out += r\n"
          "open(sys.argv[1], 'wb').write(out[:len(out) - " + std::to_string(cut) + "])\n");
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + db()).c_str()), 0);
  }
  // Four backslashes here become two in the Python source and one in the stored record.
  static std::string rows() {
    return "[(0, 'Nightly', 'disk://C:\\\\sets\\\\n.qk7', 'C:\\\\prog\\\\logs\\\\65000000.txt', 0),"
           " (1, 'Nightly', 'disk://D:\\\\sets\\\\a.qk7', 'C:\\\\prog\\\\logs\\\\65000100.txt', 0),"
           " (0, 'Gone', 'disk://C:\\\\g.qk7', 'C:\\\\prog\\\\logs\\\\65000200.txt', 1),"
           " (2, 'x', 'tape://0', '/prog/logs/65000300.TXT', 0),"
           " (0, 'Cut', 'disk://C:\\\\c.qk7', 'C:\\\\prog\\\\logs\\\\65000400.txt', 0)]";
  }
};

TEST_F(LogHistoryTest, ListsLiveRecordsNewestFirstAndSkipsATruncatedLast) {
  // Five records make 9800 bytes; cutting 100 leaves the last with 1860 of its 1960, so it is
  // skipped. The one marked deleted drops out too, and three remain.
  write_db(rows(), 100);
  bool opened = false;
  const std::vector<log_entry> entries = read_log_history(db(), opened);
  ASSERT_TRUE(opened);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(operation_text(entries[0].activity), "Import");
  EXPECT_EQ(entries[0].name, "0");
  EXPECT_EQ(entries[0].log_name, "65000300.TXT");
  EXPECT_EQ(entries[1].name, "D:\\sets\\a.qk7");
  EXPECT_EQ(operation_text(entries[1].activity), "Restore");
  EXPECT_EQ(entries[2].name, "Nightly");
  EXPECT_EQ(entries[2].log_name, "65000000.txt");
  // The time is the hexadecimal stem of the log's name.
  EXPECT_EQ(entries[2].time, std::time_t(0x65000000));
}

TEST_F(LogHistoryTest, MissingFileIsNotOpened) {
  // Starts as true so that the check below proves the reader cleared it.
  bool opened = true;
  EXPECT_TRUE(read_log_history(db(), opened).empty());
  EXPECT_FALSE(opened);
}

TEST_F(LogHistoryTest, OnlyHexadecimalTxtNamesAreLogs) {
  struct row {
    const char* name;
    bool ok;
  } rows[] = {{"65000000.txt", true}, {"6500ABCD.TXT", true}, {"../x", false},
              {"..txt", false},       {".txt", false},        {"65/00.txt", false},
              {"65000000.txt.sh", false}, {"6500000g.txt", false}};
  for (const row& r : rows) EXPECT_EQ(acceptable_log_name(r.name), r.ok) << r.name;
  // Only the part after the last backslash is kept, which drops the .. step.
  EXPECT_EQ(log_file_name("C:\\prog\\logs\\..\\x"), "x");
}

TEST(LogSort, HeaderClicksAndOrders) {
  // Left clicks flip the sorted column and start another ascending; a right click keeps the
  // stored way.
  log_sort sort;
  sort = header_clicked(sort, 1, true);
  EXPECT_EQ(sort.column, 1);
  EXPECT_TRUE(sort.ascending);
  sort = header_clicked(sort, 1, true);
  EXPECT_FALSE(sort.ascending);
  sort = header_clicked(sort, 2, false);
  EXPECT_EQ(sort.column, 2);
  EXPECT_FALSE(sort.ascending);
  sort = header_clicked(sort, 3, true);
  EXPECT_TRUE(sort.ascending);

  const auto entry = [](int32_t activity, const char* name, const char* log, std::time_t t) {
    log_entry e;
    e.activity = activity;
    e.name = name;
    e.log_name = log;
    e.time = t;
    return e;
  };
  // Newest first, as read; the time is not the name's order, so column 2 is not column 3.
  const std::vector<log_entry> read = {entry(2, "beta", "0b.txt", 300),
                                       entry(0, "Alpha", "0a.txt", 100),
                                       entry(1, "alpha", "0c.txt", 200)};
  const auto names = [](const std::vector<log_entry>& v) {
    std::string out;
    for (const log_entry& e : v) out += e.log_name.substr(0, 2) + " ";
    return out;
  };
  // Ties keep the read order both ways, so column 1 descending gives 0b 0a 0c, where reversing the
  // ascending list would give 0b 0c 0a. Column 2 goes by time: 100, 200, 300 is 0a 0c 0b.
  const struct {
    log_sort sort;
    std::string order;
  } cases[] = {
      {{-1, true}, "0b 0a 0c "},  // unsorted: as read
      {{0, true}, "0a 0b 0c "},   // Backup, Import, Restore
      {{0, false}, "0c 0b 0a "},
      {{1, true}, "0a 0c 0b "},   // "Alpha" and "alpha" tie and keep their order
      {{1, false}, "0b 0a 0c "},
      {{2, true}, "0a 0c 0b "},
      {{2, false}, "0b 0c 0a "},
      {{3, true}, "0a 0b 0c "},
  };
  for (const auto& c : cases) {
    // Each case sorts a fresh copy, since the result for ties depends on the starting order.
    std::vector<log_entry> v = read;
    sort_log_entries(v, c.sort);
    EXPECT_EQ(names(v), c.order) << c.sort.column << (c.sort.ascending ? " up" : " down");
  }
}

}  // namespace
}  // namespace qr::desktop
