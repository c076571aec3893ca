// What the progress window shows for a sequence of status polls, without a window: counts,
// speed and time left, the percentage, pause and stop, the disc display and the job's end.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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

// The model's times are milliseconds.
constexpr int64_t sec = 1000;
constexpr int64_t hour = 3600 * sec;

class Progress : public ::testing::Test {
 protected:
  std::optional<job_end_report> poll(const _QR_JOBSTATUS& s, int64_t now, int disc_mode = 0,
                                     const _QRCD_STATUS* disc = nullptr) {
    return model_.tick(s, disc_mode, disc, now, no_database);
  }
  progress_memory memory_;
  progress_model model_{memory_, false, 0, 1000 * sec};
};

TEST_F(Progress, CountsAndTotalsWhileCountingAndAfter) {
  _QR_JOBSTATUS s = backup_status();
  s.scanComplete = 0;
  poll(s, 1000 * sec);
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
  poll(s, 1001 * sec);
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

// The speed is what was written between two polls at least two seconds apart, over the span
// measured in milliseconds: never below 10 MB a minute, no whole seconds, and none of the
// bytes written before the window opened. Until bytes move there is no speed to show.
TEST(ProgressSpeed, ShowsTheRateBetweenSamples) {
  const struct {
    int64_t before;   // bytes written when the window opened
    int64_t moved;    // bytes written since
    int64_t span_ms;  // between the two polls
    const char* speed;
  } cases[] = {
      {0, 100 << 20, 2500, "2400.00 MB/Min"},
      {0, 150 << 20, 2900, "3103.45 MB/Min"},
      {0, 256 << 10, 3000, "10.00 MB/Min"},  // slow: 5 MB a minute reads as the least speed
      {0, 1 << 20, 6000, "10.00 MB/Min"},    // exactly 10
      {0, 11 << 20, 60000, "11.00 MB/Min"},
      {500 << 20, 20 << 20, 2000, "600.00 MB/Min"},
      {0, 0, 4000, ""},             // nothing moved yet: no speed, rather than none at all
      {0, 5 << 20, 1999, ""},       // not yet a whole sample span
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    progress_memory memory;
    progress_model model(memory, false, 0, 7 * hour);
    _QR_JOBSTATUS s = backup_status();
    s.bytes_selected = int64_t(1) << 40;
    s.bytes_finished = s.bytes_processed = c.before;
    model.tick(s, 0, nullptr, 7 * hour + 100, no_database);
    EXPECT_EQ(model.display().speed, "");
    s.bytes_finished = s.bytes_processed = c.before + c.moved;
    model.tick(s, 0, nullptr, 7 * hour + 100 + c.span_ms, no_database);
    EXPECT_EQ(model.display().speed, c.speed);
  }
}

// The service counts a file's bytes as they go: a sample that saw no byte move (a pause of
// the device, a file opening) keeps the speed shown, and the next one spans the standstill.
TEST_F(Progress, TheSpeedStaysWhileNothingMovesAndTheNextSampleSpansTheStandstill) {
  _QR_JOBSTATUS s = backup_status();
  s.bytes_selected = int64_t(1) << 40;
  poll(s, 2000 * sec);
  s.bytes_finished = s.bytes_processed = 60 << 20;  // 60 MB in 3 s, no file finished
  poll(s, 2003 * sec);
  EXPECT_EQ(model_.display().speed, "1200.00 MB/Min");
  poll(s, 2006 * sec);
  poll(s, 2009 * sec);
  EXPECT_EQ(model_.display().speed, "1200.00 MB/Min");
  s.bytes_finished = s.bytes_processed = 72 << 20;  // 12 MB in the 9 s since the last sample
  poll(s, 2012 * sec);
  EXPECT_EQ(model_.display().speed, "80.00 MB/Min");
}

TEST_F(Progress, SpeedSamplesComeAtMostEveryTwoSeconds) {
  _QR_JOBSTATUS s = backup_status();
  s.bytes_selected = int64_t(1) << 40;
  poll(s, 2000 * sec);
  s.bytes_finished = s.bytes_processed = 60 << 20;  // 60 MB in 3 s
  poll(s, 2003 * sec);
  EXPECT_EQ(model_.display().speed, "1200.00 MB/Min");
  s.bytes_finished = s.bytes_processed = 61 << 20;
  poll(s, 2004 * sec);
  EXPECT_EQ(model_.display().speed, "1200.00 MB/Min");
  poll(s, 2005 * sec);  // 1 MB in the 2 seconds since the last sample
  EXPECT_EQ(model_.display().speed, "30.00 MB/Min");
}

// The time left is what is still to process at the average rate since the totals came, taken
// at every poll: a dash until it can be estimated, and growing while the job stands still.
// "(estimated)" stands beside a time only, not beside the dash.
TEST_F(Progress, TimeRemainingComesFromTheBytesLeftAndTheRate) {
  _QR_JOBSTATUS s = backup_status();
  s.scanComplete = 0;
  poll(s, 1000 * sec);
  EXPECT_EQ(model_.display().remaining, "-");  // no totals yet
  EXPECT_FALSE(estimate_shown(model_.display()));

  s.scanComplete = 1;
  s.bytes_selected = 100 << 20;
  poll(s, 1001 * sec);
  EXPECT_EQ(model_.display().remaining, "-");  // the totals, but nothing done since

  const struct {
    int64_t at_ms;
    int64_t processed;
    const char* remaining;
  } polls[] = {
      {1001 * sec + 500, 5 << 20, "-"},         // under a second since the totals
      {1003 * sec, 10 << 20, "0:00:18"},        // 5 MB a second, 90 MB left
      {1005 * sec, 10 << 20, "0:00:36"},        // held: 2.5 MB a second now
      {1005 * sec + 100, 10 << 20, "0:00:37"},  // a part of a second counts as one
  };
  for (const auto& p : polls) {
    SCOPED_TRACE(p.remaining);
    s.bytes_processed = p.processed;  // nothing finished: one large file, or a held read
    poll(s, p.at_ms);
    EXPECT_EQ(model_.display().remaining, p.remaining);
    EXPECT_EQ(estimate_shown(model_.display()), std::string(p.remaining) != "-");
  }
}

TEST_F(Progress, ThePausedTimeIsNoPartOfTheSpeedOrTheTimeLeft) {
  _QR_JOBSTATUS s = backup_status();
  s.bytes_selected = 100 << 20;
  poll(s, 1000 * sec);
  s.bytes_finished = s.bytes_processed = 10 << 20;
  poll(s, 1002 * sec);  // 5 MB a second
  EXPECT_EQ(model_.display().speed, "300.00 MB/Min");
  EXPECT_EQ(model_.display().remaining, "0:00:18");
  model_.pause(1002 * sec);
  model_.resume(1062 * sec);  // a minute later
  poll(s, 1062 * sec);
  EXPECT_EQ(model_.display().speed, "300.00 MB/Min");  // kept until measured again
  EXPECT_EQ(model_.display().remaining, "0:00:18");
  s.bytes_finished = s.bytes_processed = 20 << 20;
  poll(s, 1064 * sec);
  EXPECT_EQ(model_.display().speed, "300.00 MB/Min");
  EXPECT_EQ(model_.display().remaining, "0:00:16");
}

TEST_F(Progress, TimeRemainingCountsWholeDaysAsHours) {
  _QR_JOBSTATUS s = backup_status();
  s.bytes_selected = 93600 + 4;
  poll(s, 2000 * sec);
  s.bytes_finished = s.bytes_processed = 4;  // 1 byte a second over 4 seconds
  poll(s, 2004 * sec);
  EXPECT_EQ(model_.display().remaining, "26:00:00");
}

TEST_F(Progress, ThePercentageStopsAt99WhileRunningAndShows100AtASuccessfulEnd) {
  _QR_JOBSTATUS s = backup_status();
  s.bytes_selected = 1000;
  s.bytes_processed = s.bytes_finished = 1000;
  EXPECT_FALSE(poll(s, 1000 * sec));
  EXPECT_EQ(model_.display().percent, "99%");
  s.jobComplete = outcome_completed;
  const auto end = poll(s, 1003 * sec);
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
  EXPECT_FALSE(poll(s, 1004 * sec));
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
  poll(s, 1000 * sec);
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
    progress_model model(memory, true, 0, 100 * sec);
    _QR_JOBSTATUS s = backup_status();
    s.bytes_selected = 10;
    s.curtask = c.operation;
    s.jobComplete = c.outcome;
    const auto end = model.tick(s, 0, nullptr, 101 * sec, no_database);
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

// The percentage at the end says how much of the job was done: a job that found nothing to
// process ends at 0%, not at a full bar, and what it took up but skipped is not done.
TEST(ProgressEnd, ThePercentageAtTheEndIsWhatWasDone) {
  const struct {
    int64_t files_selected, bytes_selected, files_processed, bytes_processed;
    int64_t files_skipped, bytes_skipped;
    int32_t outcome;
    const char* percent;
    int bar;
  } cases[] = {
      {0, 0, 0, 0, 0, 0, outcome_completed, "0%", 0},
      {0, 0, 0, 0, 0, 0, outcome_with_errors, "0%", 0},
      {4, 4096, 0, 0, 0, 0, outcome_completed, "0%", 0},
      {3, 0, 3, 0, 0, 0, outcome_completed, "100%", 100},  // empty files: all of them done
      {3, 3000, 3, 3000, 0, 0, outcome_completed, "100%", 100},
      {3, 3000, 1, 1500, 0, 0, outcome_aborted, "50%", 50},
      // Its one file skipped: nothing done, whatever was taken up.
      {1, 4096, 1, 4096, 1, 4096, outcome_with_errors, "0%", 0},
      // One of four files skipped: three quarters of the bytes done.
      {4, 4000, 4, 4000, 1, 1000, outcome_with_errors, "75%", 75},
      // Skipped empty files: counted by files.
      {4, 0, 4, 0, 2, 0, outcome_with_errors, "50%", 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.files_selected << " files, " << c.bytes_selected
                                    << " bytes, outcome " << c.outcome);
    progress_memory memory;
    progress_model model(memory, false, 0, 100 * sec);
    _QR_JOBSTATUS s = backup_status();
    s.files_selected = c.files_selected;
    s.bytes_selected = c.bytes_selected;
    s.files_processed = c.files_processed;
    s.files_finished = c.files_processed - c.files_skipped;
    s.bytes_processed = c.bytes_processed;
    s.bytes_finished = c.bytes_processed - c.bytes_skipped;
    model.tick(s, 0, nullptr, 101 * sec, no_database);
    s.jobComplete = c.outcome;
    ASSERT_TRUE(model.tick(s, 0, nullptr, 102 * sec, no_database));
    EXPECT_EQ(model.display().percent, c.percent);
    EXPECT_EQ(model.display().overall_bar, c.bar);
    EXPECT_EQ(model.display().processed_files, std::to_string(s.files_finished));
    EXPECT_EQ(model.display().skipped_files, std::to_string(c.files_skipped));
  }
}

// A backup that ends before its totals came (a tape refused, the job stopped while counting)
// waits on them no more: the waiting text goes, Selected says the selection was never counted,
// and the bar shows what was done.
TEST(ProgressEnd, ABackupThatEndsBeforeItsTotalsCameWaitsNoMore) {
  const struct {
    int32_t outcome;
    int64_t files_processed;
    const char* percent;
  } cases[] = {
      {outcome_with_errors, 0, "0%"},
      {outcome_aborted, 2, nullptr},  // an aborted job's bar stays where it stood
      {outcome_with_errors, 2, "100%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "outcome " << c.outcome << ", " << c.files_processed
                                    << " files processed");
    progress_memory memory;
    progress_model model(memory, false, 0, 100 * sec);
    _QR_JOBSTATUS s = backup_status();
    s.scanComplete = 0;
    model.tick(s, 0, nullptr, 101 * sec, no_database);
    ASSERT_TRUE(model.display().waiting_shown);
    s.files_processed = s.files_finished = c.files_processed;
    s.bytes_processed = s.bytes_finished = c.files_processed * 1024;
    s.jobComplete = c.outcome;
    ASSERT_TRUE(model.tick(s, 0, nullptr, 102 * sec, no_database));
    const progress_display& d = model.display();
    EXPECT_FALSE(d.waiting_shown);
    EXPECT_EQ(d.selected_files, "Not counted");
    EXPECT_EQ(d.selected_bytes, "Not counted");
    EXPECT_EQ(d.processed_files, std::to_string(c.files_processed));
    if (c.percent) {
      EXPECT_EQ(d.percent, c.percent);
    }
  }
}

// Once the job has ended, the File line names the last file its last pass went through after
// the pass's word, as the job's log names it; while it runs, the file it works on alone.
TEST(ProgressEnd, TheEndedWindowsFileLineNamesThePassItWasLastOf) {
  const struct {
    std::vector<int32_t> passes;
    const char* ended;
  } cases[] = {
      {{operation_backup}, "Backup: C:\\data\\last.txt"},
      {{operation_backup, operation_verify}, "Verify: C:\\data\\last.txt"},
      {{operation_restore}, "Restore: C:\\data\\last.txt"},
      {{operation_import}, "Import: C:\\data\\last.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ended);
    progress_memory memory;
    progress_model model(memory, false, 0, 100 * sec);
    _QR_JOBSTATUS s = backup_status();
    std::strcpy(s.filename, "C:\\data\\last.txt");
    int64_t now = 101 * sec;
    for (const int32_t pass : c.passes) {
      s.curtask = pass;
      model.tick(s, 0, nullptr, now += sec, no_database);
      EXPECT_EQ(model.display().file, "C:\\data\\last.txt");
    }
    s.jobComplete = outcome_completed;
    ASSERT_TRUE(model.tick(s, 0, nullptr, now + sec, no_database));
    EXPECT_EQ(model.display().file, c.ended);
  }
}

TEST(ProgressEnd, TheDatabaseReminderComesOncePerRunOfTheTray) {
  progress_memory memory;
  int asked = 0;
  const std::function<bool()> restored = [&] { return ++asked, true; };
  for (int job = 0; job < 2; ++job) {
    progress_model model(memory, false, 0, 100 * sec);
    _QR_JOBSTATUS s = backup_status();
    s.curtask = operation_restore;
    s.jobComplete = outcome_completed;
    const auto end = model.tick(s, 0, nullptr, 101 * sec, restored);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->database_reminder, job == 0);
  }
  EXPECT_EQ(asked, 1);
}

TEST_F(Progress, PauseFreezesThePollAndResumeAndStopGoBackThroughTheEngine) {
  _QR_JOBSTATUS s = backup_status();
  poll(s, 1000 * sec);
  EXPECT_EQ(model_.pause(1000 * sec), stop_suspend);
  EXPECT_EQ(model_.display().status, "Backup paused...");
  EXPECT_FALSE(model_.polling());
  EXPECT_TRUE(model_.display().resume_enabled);
  EXPECT_FALSE(model_.display().pause_enabled);
  EXPECT_TRUE(model_.display().stop_enabled);
  EXPECT_EQ(memory_.pause_state, pause_paused);

  EXPECT_EQ(model_.resume(1002 * sec), stop_resume);
  EXPECT_TRUE(model_.polling());
  EXPECT_TRUE(model_.display().pause_enabled);
  EXPECT_FALSE(model_.display().resume_enabled);

  // Stop pauses first, unless a pause holds already; after the dialog the job goes on.
  EXPECT_TRUE(model_.begin_stop(1003 * sec));
  EXPECT_FALSE(model_.begin_stop(1003 * sec));
  EXPECT_EQ(model_.end_stop(1004 * sec), stop_resume);
  EXPECT_TRUE(model_.polling());
  EXPECT_EQ(memory_.pause_state, pause_resumed);

  // A new window while the user's pause holds offers Resume.
  memory_.pause_state = pause_paused;
  progress_model reopened(memory_, false, 0, 1005 * sec);
  EXPECT_TRUE(reopened.display().resume_enabled);
  EXPECT_FALSE(reopened.display().pause_enabled);
}

// Elapsed Time is the time the job ran: a pause, or the Stop dialog open, stops it.
TEST_F(Progress, ElapsedTimeLeavesOutThePausedTime) {
  _QR_JOBSTATUS s = backup_status();
  poll(s, 1000 * sec);
  poll(s, 1010 * sec);
  EXPECT_EQ(model_.display().elapsed, "0:00:10");
  model_.pause(1010 * sec);
  model_.resume(1070 * sec);  // paused a minute
  poll(s, 1075 * sec);
  EXPECT_EQ(model_.display().elapsed, "0:00:15");
  ASSERT_TRUE(model_.begin_stop(1080 * sec));
  model_.end_stop(1200 * sec);  // the Stop dialog open two minutes
  poll(s, 1201 * sec);
  EXPECT_EQ(model_.display().elapsed, "0:00:21");
  s.jobComplete = outcome_completed;
  poll(s, 1202 * sec);
  EXPECT_EQ(model_.display().elapsed, "0:00:22");
}

TEST_F(Progress, DiscProgressShowsItsBarAndHoldsPauseUntilTheDiscIsDone) {
  _QR_JOBSTATUS s = backup_status();
  _QRCD_STATUS disc{};
  std::strcpy(disc.status, "Writing track 1");
  disc.percentComplete = 42;
  poll(s, 1000 * sec, 1, &disc);
  EXPECT_EQ(model_.display().disc_label, "CD Progress:");
  EXPECT_TRUE(model_.display().disc_shown);
  EXPECT_EQ(model_.display().disc_percent, "42%");
  EXPECT_EQ(model_.display().disc_bar, 42);
  EXPECT_EQ(model_.display().status, "Writing track 1");
  EXPECT_FALSE(model_.display().pause_enabled);
  EXPECT_FALSE(model_.display().resume_enabled);

  poll(s, 1001 * sec, 0);
  EXPECT_FALSE(model_.display().disc_shown);
  EXPECT_TRUE(model_.display().pause_enabled);
  EXPECT_EQ(model_.display().status, "Backing up files...");

  // Mode 3: the disc's status text without a bar.
  poll(s, 1002 * sec, 3, &disc);
  EXPECT_FALSE(model_.display().disc_shown);
  EXPECT_EQ(model_.display().status, "Writing track 1");
}

TEST_F(Progress, VerifyAfterBackupAndImportChangeTheDisplay) {
  _QR_JOBSTATUS s = backup_status();
  s.bytes_selected = 100;
  s.bytes_processed = s.bytes_finished = 100;
  poll(s, 1000 * sec);
  s.curtask = operation_verify;
  std::strcpy(s.task, "Verify");
  s.bytes_processed = s.bytes_finished = 10;
  poll(s, 1001 * sec);
  EXPECT_EQ(model_.display().operation_label, "Verify:");
  EXPECT_EQ(model_.display().percent, "10%");
  EXPECT_TRUE(model_.display().skipped_shown);
  EXPECT_EQ(memory_.shown_operation, operation_verify);

  progress_memory memory;
  progress_model import(memory, false, 0, 1000 * sec);
  _QR_JOBSTATUS i = backup_status();
  i.curtask = operation_import;
  std::strcpy(i.task, "Importing set 2");
  import.tick(i, 0, nullptr, 1000 * sec, no_database);
  EXPECT_FALSE(import.display().overall_bar_shown);
  EXPECT_FALSE(import.display().remaining_label_shown);
  EXPECT_EQ(import.display().remaining, "");
  EXPECT_EQ(import.display().caption, "Importing set 2");
  EXPECT_EQ(import.display().skipped_files, "");
  EXPECT_FALSE(import.display().skipped_shown);  // nothing counted: no row of blanks
}

// A verify or an import of a set takes the whole set, which the service does not count
// first: Selected says so rather than standing empty; totals that are known are shown.
TEST(ProgressSelected, AVerifyOrImportOfASetSelectsTheWholeSet) {
  for (const int32_t operation : {operation_verify, operation_import}) {
    SCOPED_TRACE(operation);
    progress_memory memory;
    progress_model model(memory, false, 0, 1000 * sec);
    _QR_JOBSTATUS s = backup_status();
    s.curtask = operation;
    s.scanComplete = 0;
    model.tick(s, 0, nullptr, 1000 * sec, no_database);
    EXPECT_EQ(model.display().selected_files, "Whole set");
    EXPECT_EQ(model.display().selected_bytes, "Whole set");
    EXPECT_FALSE(model.display().waiting_shown);
  }
  progress_memory memory;
  progress_model verify(memory, false, 0, 1000 * sec);
  _QR_JOBSTATUS s = backup_status();
  s.curtask = operation_verify;
  s.files_selected = 12;
  s.bytes_selected = 3 << 20;
  verify.tick(s, 0, nullptr, 1000 * sec, no_database);
  EXPECT_EQ(verify.display().selected_files, "12");
  EXPECT_EQ(verify.display().selected_bytes, "3.00MB");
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
