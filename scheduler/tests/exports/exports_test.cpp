// The shared library as the service sees it: a schedule added, listed, changed, run and
// deleted through the exported functions alone.

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "catalog/tests/catalog_fixture.h"
#include "scheduler/qrplanner.h"

namespace qr::planner {
namespace {

class Exports : public catalog::testing::CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    // The base fixture has to be set up first, since db_ is used here.
    ASSERT_EQ(OpenSchTable(db_.c_str()), 0);
  }
  void TearDown() override {
    CloseSchTable();
    CatalogTest::TearDown();
  }
};

TEST_F(Exports, ScheduleLifeThroughTheExports) {
  // This test runs on the real clock, so the start lies a day ahead to keep the schedule waiting
  // (status 9) instead of due at once.
  const int64_t tomorrow = int64_t(std::time(nullptr)) + 24 * 3600;
  char key[9] = "7f000001";
  ASSERT_EQ(AddDailyRecord("Nightly", tomorrow, key, 1, "C:\\Jobs\\n.qkp", 0, 0), 1);
  DisplayQueueInfo info{};
  // A call gives one schedule and returns 1; the 0 further down marks the end of the list.
  ASSERT_EQ(DisplayQueue(info), 1);
  EXPECT_STREQ(info.name, "Nightly");
  EXPECT_STREQ(info.recId, "7f000001");
  EXPECT_EQ(info.status, 9);
  EXPECT_EQ(DisplayQueue(info), 0);

  ASSERT_EQ(ModifyDailyRecord(key, "Nightly", tomorrow, 2, "C:\\Jobs\\n.qkp", 1), 1);
  ScheduleSettings s{};
  std::strcpy(s.recId, key);
  ASSERT_EQ(GetScheduleSettings(s), 1);
  // The settings number a daily schedule 0, although its REC_TYPE column holds 1.
  EXPECT_EQ(s.recType, 0);
  EXPECT_EQ(s.interval, 2);
  EXPECT_EQ(s.overwrite, 1);

  int status = 4;
  ASSERT_EQ(UpdateScheduleStatus(key, status), 1);
  // The status is passed by reference and comes back changed: 7 goes in, 9 comes out.
  status = 7;
  ASSERT_EQ(UpdateScheduleStatus(key, status), 1);
  EXPECT_EQ(status, 9);
  ASSERT_EQ(DeleteSchedule(key), 1);
  EXPECT_EQ(DisplayQueue(info), 0);
}

}  // namespace
}  // namespace qr::planner
