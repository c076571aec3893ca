// What the progress window shows for a sequence of status polls, without a window: counts,
// speed and time left, the percentage, pause and stop, the disc display and the job's end.

#include <gtest/gtest.h>

#include <cstring>

#include "monitor/notice_motion.h"
#include "monitor/progress_model.h"

namespace qr::monitor {
namespace {

_QR_JOBSTATUS backup_status() {
  _QR_JOBSTATUS s{};
  std::strcpy(s.task, "Backup");
  std::strcpy(s.status, "Backing up files...");
  std::strcpy(s.device, "disk://C:\\sets\\Weekly.qk7");
  s.curtask = operation_backup;
  s.scanComplete = 1;
  return s;
}

const std::function<bool()> no_database = [] { return false; };

class Progress : public ::testing::Test {
 protected:
  std::optional<job_end_report> poll(const _QR_JOBSTATUS& s, int64_t now, int disc_mode = 0,
                                     const _QRCD_STATUS* disc = nullptr) {
    return model_.tick(s, disc_mode, disc, now, no_database);
  }
  progress_memory memory_;
  progress_model model_{memory_, false, 0, 1000};
};

TEST_F(Progress, CountsAndTotalsWhileCountingAndAfter) {
  _QR_JOBSTATUS s = backup_status();
  s.scanComplete = 0;
  poll(s, 1000);
  EXPECT_EQ(model_.display().selected_files, "Calculating");
  EXPECT_EQ(model_.display().selected_bytes, "Calculating");
  EXPECT_TRUE(model_.display().waiting_shown);
  EXPECT_EQ(model_.display().operation_label, "Backup:");
  EXPECT_EQ(model_.display().device, "C:\\sets\\Weekly.qk7");

  s.scanComplete = 1;
  s.files_selected = 12;
  s.bytes_selected = 4 << 20;
  s.files_processed = 5;
  s.files_finished = 4;
  s.bytes_processed = 2 << 20;
  s.bytes_finished = (2 << 20) - 1024;
  poll(s, 1001);
  const progress_display& d = model_.display();
  EXPECT_FALSE(d.waiting_shown);
  EXPECT_EQ(d.selected_files, "12");
  EXPECT_EQ(d.processed_files, "4");
  EXPECT_EQ(d.skipped_files, "1");
  EXPECT_EQ(d.skipped_bytes, "1KB");
  EXPECT_EQ(d.percent, "50%");
  EXPECT_EQ(d.overall_bar, 50);
  EXPECT_EQ(d.caption, "50% Backup Progress");
  EXPECT_EQ(d.elapsed, "0:00:01");
  EXPECT_TRUE(d.pause_enabled);
  EXPECT_FALSE(d.resume_enabled);
  EXPECT_TRUE(d.stop_enabled);
}

TEST_F(Progress, ASampleInTheFirstSecondGivesASpeedButNoTimeLeft) {
  _QR_JOBSTATUS s = backup_status();
  s.bytes_selected = 100 << 20;
  poll(s, 5000);  // the totals are known from now on
  s.bytes_finished = s.bytes_processed = 1 << 20;
  poll(s, 5000);  // a sample in the same second: no average can be taken yet
  EXPECT_EQ(model_.display().speed, " 10.00 MB/Min");  // never shown below 10
  EXPECT_EQ(model_.display().remaining, "");
  EXPECT_EQ(memory_.last_sample_time, 5000);
}

TEST_F(Progress, TimeLeftCountsWholeDaysAsHoursAndSpeedIsPerMinute) {
  _QR_JOBSTATUS s = backup_status();
  s.bytes_selected = 93600 + 4;
  poll(s, 2000);
  s.bytes_finished = s.bytes_processed = 4;  // 1 byte a second over 4 seconds
  poll(s, 2004);
  EXPECT_EQ(model_.display().remaining, "26:00:00");

  s.bytes_finished = s.bytes_processed = 4 + (60 << 20);  // 60 MB in 3 s
  poll(s, 2007);
  EXPECT_EQ(model_.display().speed, "1200.00 MB/Min");
  // No new sample within 2 seconds of the last.
  s.bytes_finished = s.bytes_processed = 5 + (60 << 20);
  poll(s, 2009);
  EXPECT_EQ(model_.display().speed, "1200.00 MB/Min");
}

TEST_F(Progress, ThePercentageStopsAt99WhileRunningAndShows100AtASuccessfulEnd) {
  _QR_JOBSTATUS s = backup_status();
  s.bytes_selected = 1000;
  s.bytes_processed = 1000;
  EXPECT_FALSE(poll(s, 1000));
  EXPECT_EQ(model_.display().percent, "99%");
  s.jobComplete = outcome_completed;
  const auto end = poll(s, 1003);
  ASSERT_TRUE(end);
  EXPECT_EQ(model_.display().percent, "100%");
  EXPECT_EQ(model_.display().caption, "Completed");
  EXPECT_EQ(model_.display().close_label, "&OK");
  EXPECT_EQ(model_.display().remaining, "");
  EXPECT_FALSE(model_.display().stop_enabled || model_.display().pause_enabled ||
               model_.display().resume_enabled);
  EXPECT_EQ(end->text, "Backup operation has completed.");
  EXPECT_TRUE(end->notice);
  EXPECT_EQ(end->notice_kind, 0);
  EXPECT_FALSE(end->close_window);
  // The end is reported once.
  EXPECT_FALSE(model_.polling());
  EXPECT_FALSE(poll(s, 1004));
}

// Names with characters that Windows names may not hold come from the service in their
// private-use form; the window shows the characters themselves, and an "&" as it is.
TEST_F(Progress, FileAndDeviceShowTheCharactersOfTheirNames) {
  _QR_JOBSTATUS s = backup_status();
  std::strcpy(s.filename,
              "C:\\R&D\\a\xEF\x80\xBC"
              "b\xEF\x80\xBE\xEF\x80\xBA"
              "c.txt");
  std::strcpy(s.device, "disk://C:\\sets\\x\xEF\x81\xBCy.qk7");
  poll(s, 1000);
  EXPECT_EQ(model_.display().file, "C:\\R&D\\a<b>:c.txt");
  EXPECT_EQ(model_.display().device, "C:\\sets\\x|y.qk7");
  // Other private-use characters, and a control character's form, stay as they are.
  EXPECT_EQ(readable_path("\xEF\x80\x81\xEF\x82\xA0"), "\xEF\x80\x81\xEF\x82\xA0");
  EXPECT_EQ(readable_path("\xEF\x80"), "\xEF\x80");
}

TEST(ProgressEnd, EachOutcomeHasItsTextCaptionAndNotice) {
  const struct {
    int32_t outcome;
    int32_t operation;
    const char* text;
    const char* caption;
    bool notice;
    int kind;
    bool restart_first;
  } cases[] = {
      {1, 3, "Restore operation has completed.", "Completed", true, 0, false},
      {2, 1, "Backup operation has completed with errors. Please see logs.",
       "Completed with Errors", true, 1, false},
      {3, 3, "Restore operation has completed.", "Completed", true, 0, true},
      {4, 1, "Backup operation aborted.", "Aborted", true, 1, false},
      {4, 2, "Backup and Verify operation aborted.", "Aborted", true, 1, false},
      {7, 1, "", "0% Backup Progress", false, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    progress_memory memory;
    progress_model model(memory, true, 0, 100);
    _QR_JOBSTATUS s = backup_status();
    s.bytes_selected = 10;
    s.curtask = c.operation;
    s.jobComplete = c.outcome;
    const auto end = model.tick(s, 0, nullptr, 101, no_database);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->text, c.text);
    EXPECT_EQ(model.display().caption, c.caption);
    EXPECT_EQ(end->notice, c.notice);
    if (c.notice) {
      EXPECT_EQ(end->notice_kind, c.kind);
    }
    EXPECT_EQ(end->system_restart_first, c.restart_first);
    EXPECT_TRUE(end->close_window);  // started without a progress display
    // Whatever the outcome, the poll is over.
    EXPECT_FALSE(model.polling());
  }
}

TEST(ProgressEnd, TheDatabaseReminderComesOncePerRunOfTheTray) {
  progress_memory memory;
  int asked = 0;
  const std::function<bool()> restored = [&] { return ++asked, true; };
  for (int job = 0; job < 2; ++job) {
    progress_model model(memory, false, 0, 100);
    _QR_JOBSTATUS s = backup_status();
    s.curtask = operation_restore;
    s.jobComplete = outcome_completed;
    const auto end = model.tick(s, 0, nullptr, 101, restored);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->database_reminder, job == 0);
  }
  EXPECT_EQ(asked, 1);
}

TEST_F(Progress, PauseFreezesThePollAndResumeAndStopGoBackThroughTheEngine) {
  _QR_JOBSTATUS s = backup_status();
  poll(s, 1000);
  EXPECT_EQ(model_.pause(), stop_suspend);
  EXPECT_EQ(model_.display().status, "Backup paused...");
  EXPECT_FALSE(model_.polling());
  EXPECT_TRUE(model_.display().resume_enabled);
  EXPECT_FALSE(model_.display().pause_enabled);
  EXPECT_TRUE(model_.display().stop_enabled);
  EXPECT_EQ(memory_.pause_state, pause_paused);

  EXPECT_EQ(model_.resume(1002), stop_resume);
  EXPECT_TRUE(model_.polling());
  EXPECT_TRUE(model_.display().pause_enabled);
  EXPECT_FALSE(model_.display().resume_enabled);

  // Stop pauses first, unless a pause holds already; after the dialog the job goes on.
  EXPECT_TRUE(model_.begin_stop());
  EXPECT_FALSE(model_.begin_stop());
  EXPECT_EQ(model_.end_stop(), stop_resume);
  EXPECT_TRUE(model_.polling());
  EXPECT_EQ(memory_.pause_state, pause_resumed);

  // A new window while the user's pause holds offers Resume.
  memory_.pause_state = pause_paused;
  progress_model reopened(memory_, false, 0, 1005);
  EXPECT_TRUE(reopened.display().resume_enabled);
  EXPECT_FALSE(reopened.display().pause_enabled);
}

TEST_F(Progress, DiscProgressShowsItsBarAndHoldsPauseUntilTheDiscIsDone) {
  _QR_JOBSTATUS s = backup_status();
  _QRCD_STATUS disc{};
  std::strcpy(disc.status, "Writing track 1");
  disc.percentComplete = 42;
  poll(s, 1000, 1, &disc);
  EXPECT_EQ(model_.display().disc_label, "CD Progress:");
  EXPECT_TRUE(model_.display().disc_shown);
  EXPECT_EQ(model_.display().disc_percent, "42%");
  EXPECT_EQ(model_.display().disc_bar, 42);
  EXPECT_EQ(model_.display().status, "Writing track 1");
  EXPECT_FALSE(model_.display().pause_enabled);
  EXPECT_FALSE(model_.display().resume_enabled);

  poll(s, 1001, 0);
  EXPECT_FALSE(model_.display().disc_shown);
  EXPECT_TRUE(model_.display().pause_enabled);
  EXPECT_EQ(model_.display().status, "Backing up files...");

  // Mode 3: the disc's status text without a bar.
  poll(s, 1002, 3, &disc);
  EXPECT_FALSE(model_.display().disc_shown);
  EXPECT_EQ(model_.display().status, "Writing track 1");
}

TEST_F(Progress, VerifyAfterBackupAndImportChangeTheDisplay) {
  _QR_JOBSTATUS s = backup_status();
  s.bytes_selected = 100;
  s.bytes_processed = s.bytes_finished = 100;
  poll(s, 1000);
  s.curtask = operation_verify;
  std::strcpy(s.task, "Verify");
  s.bytes_processed = s.bytes_finished = 10;
  poll(s, 1001);
  EXPECT_EQ(model_.display().operation_label, "Verify:");
  EXPECT_EQ(model_.display().percent, "10%");
  EXPECT_EQ(memory_.shown_operation, operation_verify);

  progress_memory memory;
  progress_model import(memory, false, 0, 1000);
  _QR_JOBSTATUS i = backup_status();
  i.curtask = operation_import;
  std::strcpy(i.task, "Importing set 2");
  import.tick(i, 0, nullptr, 1000, no_database);
  EXPECT_FALSE(import.display().overall_bar_shown);
  EXPECT_FALSE(import.display().remaining_label_shown);
  EXPECT_EQ(import.display().caption, "Importing set 2");
  EXPECT_EQ(import.display().skipped_files, "");
}

TEST(NoticeMotion, PlacesStackTenPixelsApartAndTheNoticeRisesStaysAndSinks) {
  const notice_rect work{0, 0, 1280, 1000};
  const notice_rect first = notice_place(work, 150, 150, 0);
  const notice_rect second = notice_place(work, 150, 150, 1);
  EXPECT_EQ(first.right, 1270);
  EXPECT_EQ(first.left, 1120);
  EXPECT_EQ(first.bottom, 1000);
  EXPECT_EQ(first.top, 850);
  EXPECT_EQ(first.right - second.right, 10);

  notice_motion m(1000, 150, 300);
  EXPECT_EQ(m.tick(), 995);
  int ticks = 1;
  while (m.rising()) m.tick(), ++ticks;
  EXPECT_EQ(ticks, 300 / 15 + 1);  // the rise counts towards the time
  EXPECT_EQ(m.top(), 1000 - 20 * 5 + 5);
  while (!m.done()) m.tick();
  EXPECT_EQ(m.top(), 1000);

  // A click during the rise sends it down at the next tick.
  notice_motion clicked(1000, 150);
  clicked.tick();
  clicked.tick();
  clicked.dismiss();
  EXPECT_EQ(clicked.tick(), 995);
  EXPECT_FALSE(clicked.rising());
}

}  // namespace
}  // namespace qr::monitor
