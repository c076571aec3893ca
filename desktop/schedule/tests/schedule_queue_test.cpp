/*
 * Checks the schedule view's rules without a window: reading the queue into rows, the cell texts
 * and images, the change poll, the sort clicks, the commands offered and the commands sent. The
 * fake service supplies the queue and records what it is asked, so the tests can compare both what
 * the user would see and what the scheduler would receive.
 */
#include "desktop/schedule/schedule_queue.h"

#include <gtest/gtest.h>

#include <cstring>

#include "desktop/schedule/schedule_codes.h"
#include "desktop/schedule/tests/fake_service.h"

namespace qr::desktop::schedule {
namespace {

// The last run stays empty, as for a schedule that never ran, while the last status is 3, so the
// two cells can be told apart.
_QR_SCH_QUEUE queued(const char* name, const char* key, int status, int type) {
  _QR_SCH_QUEUE q{};
  std::strcpy(q.strScheduleName, name);
  std::strcpy(q.strRecID, key);
  std::strcpy(q.strNextRun, "2026121523:05:00");
  q.iStatus = status;
  q.iLastStatus = 3;
  q.iRecType = type;
  return q;
}

TEST(ScheduleQueue, RowsShowTheQueueWithTextsAndImages) {
  testing::fake_service service;
  service.listing[0] = {queued("Nightly", "0000000a", status::waiting, 1),
                        queued("Weekly", "0000000b", 42, 5)};
  std::vector<queue_row> rows;
  ASSERT_TRUE(read_queue(service, rows));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].key, "0000000b");
  EXPECT_EQ(cell_text(rows[0], 0), "Nightly");
  EXPECT_EQ(cell_text(rows[0], 1), "Daily");
  EXPECT_EQ(cell_text(rows[0], 2), "       - - -") << "a schedule that never ran";
  EXPECT_EQ(cell_text(rows[0], 3), "Completed with errors");
  EXPECT_EQ(cell_image(rows[0], 3), 3);
  EXPECT_EQ(cell_text(rows[0], 5), "Waiting");
  EXPECT_EQ(cell_image(rows[0], 5), 9);
  EXPECT_EQ(cell_image(rows[0], 0), row_image);
  EXPECT_EQ(cell_text(rows[1], 5), " ");
  EXPECT_EQ(cell_image(rows[1], 5), -1);
  // Only the colon of the time is looked for, so the test does not depend on how the date is
  // written.
  EXPECT_NE(cell_text(rows[0], 4).find(':'), std::string::npos);
  // A second read starts again at the top.
  ASSERT_TRUE(read_queue(service, rows));
  EXPECT_EQ(rows.size(), 2u);
}

TEST(ScheduleQueue, TheChangePollAsksOnlyForTheFlag) {
  testing::fake_service service;
  EXPECT_FALSE(queue_changed(service));
  service.changed = 1;
  EXPECT_TRUE(queue_changed(service));
  ASSERT_EQ(service.queries.size(), 2u);
  // The poll must carry this flag; without it the same call would fetch a row and move the
  // service's place in the listing.
  EXPECT_EQ(service.queries[1].iCheckForChangesInd, 1);
}

TEST(ScheduleQueue, SortClicksAlternateTheDirection) {
  testing::fake_service service;
  sort_state sort;
  // Pairs of column and direction expected after each click: repeated clicks on 2 turn the arrow,
  // and the move to 4 starts ascending again.
  const int expected[][2] = {{2, 1}, {2, 0}, {2, 1}, {4, 1}, {4, 0}};
  const int clicks[] = {2, 2, 2, 4, 4};
  for (int i = 0; i < 5; ++i) {
    sort.click(clicks[i]);
    EXPECT_EQ(sort.column, expected[i][0]);
    EXPECT_EQ(sort.direction, expected[i][1]);
    ASSERT_TRUE(send_sort(service, sort));
    EXPECT_EQ(service.requests.back().action, action_sort);
    EXPECT_EQ(service.requests.back().SortColumn, expected[i][0]);
    EXPECT_EQ(service.requests.back().SortAscendInd, expected[i][1]);
  }
  sort.reset();
  // Column 4 was last sorted descending, but after the reset a click on it counts as a first click
  // and sorts ascending.
  sort.click(4);
  EXPECT_EQ(sort.direction, 1);
}

TEST(ScheduleQueue, ARunningRowOffersOnlyAddLogsAndRefresh) {
  const unsigned always = add | logs | refresh;
  EXPECT_EQ(menu_commands({status::running}), always);
  EXPECT_EQ(menu_commands({}), always);
  EXPECT_EQ(menu_commands({status::waiting}), always | run_now | edit | pause | remove);
  EXPECT_EQ(menu_commands({status::paused}), always | run_now | release | remove);
  EXPECT_EQ(menu_commands({status::queued}), always | run_now | pause | remove);
  EXPECT_EQ(menu_commands({status::complete}), always | run_now | remove);
  EXPECT_EQ(menu_commands({status::waiting, status::paused}), always | run_now | remove);
  // One running row takes run and delete away from the whole selection, although the waiting row
  // alone would allow both.
  EXPECT_EQ(menu_commands({status::waiting, status::running}), always);
  EXPECT_EQ(button_commands({status::running}), 0u);
  EXPECT_EQ(button_commands({status::waiting}), unsigned(edit | remove));
  EXPECT_EQ(button_commands({status::paused}), unsigned(remove));
  EXPECT_EQ(button_commands({}), 0u);
}

TEST(ScheduleQueue, CommandsGoToTheKeysGivenAndTellWhatFailed) {
  testing::fake_service service;
  // The keys are out of order on purpose: requests must follow the order given, one for each key.
  EXPECT_EQ(delete_schedules(service, {"0000000c", "0000000a", "0000000b"}), "");
  ASSERT_EQ(service.requests.size(), 3u);
  const char* keys[] = {"0000000c", "0000000a", "0000000b"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(service.requests[size_t(i)].action, action_delete);
    EXPECT_STREQ(service.requests[size_t(i)].RecID, keys[i]);
  }
  service.requests.clear();
  EXPECT_EQ(set_status(service, {"0000000a"}, status::queued), "");
  EXPECT_EQ(service.requests[0].action, action_status);
  EXPECT_EQ(service.requests[0].status, status::queued);
  // This code is the scheduler's answer for a running job, which gets its own wording instead of
  // the bare number.
  service.ret_code = -1616;
  EXPECT_NE(set_status(service, {"0000000a"}, status::paused).find("running"), std::string::npos);
  // A refused call takes precedence over RetCode, so the message now carries the service's own
  // error text.
  service.refuse_with = control::e_accessdenied;
  EXPECT_NE(delete_schedules(service, {"0000000a"}).find("refused by the service"),
            std::string::npos);
}

}  // namespace
}  // namespace qr::desktop::schedule
