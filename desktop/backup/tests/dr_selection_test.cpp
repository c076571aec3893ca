/*
 * Checks what a disaster recovery selection ticks: two special items and one path for each fixed
 * disk in a device table. The plain tests call the path and warning functions on tables built in
 * memory. The fixture tests run select_for_disaster_recovery and then read the check states back
 * from the tree table on disk, so they see what was stored as well as what was returned.
 */
#include "desktop/backup/dr_selection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "desktop/backup/tests/backup_fixture.h"
#include "desktop/harness/gui_probe.h"

namespace qr::desktop {
namespace {

_QR_DEVICES devices() {
  _QR_DEVICES d{};
  const struct {
    int kind;
    const char* name;
  } list[] = {{0, "D:\\"}, {1, "C:\\"}, {2, "Tape0"}, {4, "E:\\"}, {1, "F:\\"}, {5, "G:\\"}};
  for (const auto& e : list) {
    // The kind goes in before the strcpy line advances numdevices, so kind and name share a slot.
    d.devtype[d.numdevices] = e.kind;
    std::strcpy(d.name[d.numdevices++], e.name);
  }
  return d;
}

TEST(DrSelection, PathsAreTheSpecialItemsAndEveryFixedDisk) {
  EXPECT_EQ(dr_paths(devices()),
            (std::vector<std::string>{"System State", "Program Database", "C:", "F:"}));
  _QR_DEVICES none{};
  EXPECT_EQ(fixed_disks(none), std::vector<std::string>{});
}

TEST(DrSelection, TapeWarningOnlyForADrJobToTape) {
  for (int kind : {-1, 0, 1, 2, 3, 4, 5, 6, 7})
    for (bool dr : {false, true})
      EXPECT_EQ(dr_tape_warning_shown(kind, dr), dr && kind == 2) << kind << " " << dr;
}

class dr_selection_test : public testing::backup_fixture {
 protected:
  std::map<std::string, int> states() const {
    return gui_test::check_states(
        (std::filesystem::path(c_) / "state/quorkeeper/BackupTreeTable.dbf").string());
  }
};

TEST_F(dr_selection_test, TicksSystemStateDatabaseAndFixedDisks) {
  _QR_DEVICES d{};
  d.numdevices = 2;
  d.devtype[0] = 1;
  std::strcpy(d.name[0], "C:\\");
  d.devtype[1] = 0;
  std::strcpy(d.name[1], "D:\\");
  uint32_t next = 100;
  const auto ids = [&](const std::string&) { return next++; };
  EXPECT_TRUE(select_for_disaster_recovery(d, ids, {}));
  std::map<std::string, int> s = states();
  EXPECT_EQ(s["System State"], 2);
  EXPECT_EQ(s["Program Database"], 2);
  EXPECT_EQ(s["C:"], 2);
  // count() looks without inserting, where s["D:"] would add an entry of 0.
  EXPECT_EQ(s.count("D:"), 0u);
  // Already selected: nothing changes.
  EXPECT_FALSE(select_for_disaster_recovery(d, ids, {}));
}

TEST_F(dr_selection_test, SpecialItemTheTreeDoesNotShowIsPassedOver) {
  _QR_DEVICES d{};
  d.numdevices = 1;
  d.devtype[0] = 1;
  std::strcpy(d.name[0], "C:\\");
  // Id 0 stands for an item the tree does not show. The call still returns true because the other
  // two items get ticked.
  const auto ids = [](const std::string& path) { return path == "System State" ? 0u : 7u; };
  EXPECT_TRUE(select_for_disaster_recovery(d, ids, {}));
  std::map<std::string, int> s = states();
  EXPECT_EQ(s.count("System State"), 0u);
  EXPECT_EQ(s["Program Database"], 2);
  EXPECT_EQ(s["C:"], 2);
}

}  // namespace
}  // namespace qr::desktop
