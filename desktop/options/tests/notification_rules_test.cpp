/*
 * Pins how the notification settings move between an options record and the page's state, and
 * which controls and checks apply on the way. The tests share no state: each builds its own record
 * or state and calls one rule function directly. The mode number decides which mailing flag of the
 * record counts: 0 is Global Settings, 1 the backup sheet and 2 the restore sheet.
 */
#include "desktop/options/notification_rules.h"

#include <gtest/gtest.h>

namespace qr::desktop::options {
namespace {

TEST(Notification, EnableRulesForTheThreeLogModes) {
  struct row {
    int log_write;
    bool email;
    int mode;
    bool email_enabled, button, boxes;
  };
  // The last column is true in one row only: mode 0 with logging on and mailing ticked. With
  // mailing ticked, modes 1 and 2 get the button but not the boxes.
  const row rows[] = {
      {0, true, 0, false, false, false},  // None disables every delivery control
      {2, false, 0, true, false, false},  {2, true, 0, true, true, true},
      {3, true, 1, true, true, false},    {3, false, 2, true, false, false},
      {3, true, 2, true, true, false},
  };
  for (const row& r : rows) {
    notification_state s;
    s.log_write = r.log_write;
    s.email = r.email;
    const notification_enables e = notification_enabled(s, r.mode);
    EXPECT_EQ(e.email, r.email_enabled);
    EXPECT_EQ(e.settings_button, r.button);
    EXPECT_EQ(e.log_boxes, r.boxes);
  }
}

TEST(Notification, LoadTakesTheModesOptions) {
  OptionsRecord r;
  // 7 and 9 do not survive the load: both come back as 3.
  r.Log_Write_Opt = 7;
  r.Log_Notify_Opt = 9;
  r.Email_Log = 0;
  r.Email_Backup_Log = 1;
  r.Email_Restore_Log = 0;
  r.Print_Log = 1;
  notification_state s = load_notification(r, 1);
  EXPECT_EQ(s.log_write, 3);
  EXPECT_EQ(s.notify, 3);
  EXPECT_TRUE(s.email);
  EXPECT_TRUE(s.print);
  s = load_notification(r, 0);
  EXPECT_FALSE(s.email);
  EXPECT_TRUE(s.backup_logs);
  // The same record gave true for both flags in mode 1 above, so this 0 alone turns them off in
  // the state.
  r.Log_Write_Opt = 0;
  s = load_notification(r, 1);
  EXPECT_FALSE(s.email);
  EXPECT_FALSE(s.print);
}

TEST(Notification, LeavingChecksTheLogBoxesAndTheSettings) {
  notification_state s;
  // Mailing is on with no log box ticked, so even complete settings give 444.
  s.email = true;
  EXPECT_EQ(check_notification_leave(s, 0, true), 444);
  s.backup_logs = true;
  EXPECT_EQ(check_notification_leave(s, 0, false), 443);
  EXPECT_EQ(check_notification_leave(s, 0, true), 0);
  EXPECT_EQ(check_notification_leave(s, 1, false), 0);  // only Global Settings checks
}

TEST(Notification, NoneClearsPrintingAndTheModesMailing) {
  OptionsRecord r;
  r.Print_Log = r.Email_Log = r.Email_Backup_Log = r.Email_Restore_Log = 1;
  notification_state s;
  s.log_write = 0;
  s.notify = 1;
  store_notification(s, 2, r);
  EXPECT_EQ(r.Log_Write_Opt, 0);
  EXPECT_EQ(r.Log_Notify_Opt, 1);
  EXPECT_EQ(r.Print_Log, 0);
  EXPECT_EQ(r.Email_Log, 0);
  EXPECT_EQ(r.Email_Restore_Log, 0);
  EXPECT_EQ(r.Email_Backup_Log, 1);  // not the restore sheet's
}

TEST(Notification, MailingIsStoredOnlyWithCompleteSettings) {
  OptionsRecord r;
  notification_state s;
  s.log_write = 2;
  s.email = true;
  s.backup_logs = true;
  s.print = true;
  store_notification(s, 0, r);
  EXPECT_EQ(r.Email_Log, 0);
  EXPECT_EQ(r.Print_Log, 1);
  // Without this flag the first store kept mailing at 0 while printing went through; the same
  // state now stores its mailing ticks too.
  r.EmailComplete = true;
  store_notification(s, 0, r);
  EXPECT_EQ(r.Email_Log, 1);
  EXPECT_EQ(r.Email_Backup_Log, 1);
  EXPECT_EQ(r.Email_Restore_Log, 0);
}

TEST(Notification, IncompleteSettingsClearTheModesMailingInBothRecords) {
  OptionsRecord defaults, job;
  defaults.Email_Log = defaults.Email_Backup_Log = defaults.Email_Restore_Log = 1;
  job = defaults;
  notification_state s;
  s.email = true;
  clear_incomplete_mailing(1, defaults, job, s);
  EXPECT_FALSE(s.email);
  EXPECT_EQ(defaults.Email_Backup_Log, 0);
  EXPECT_EQ(job.Email_Backup_Log, 0);
  // Mode 1 clears the backup flag only, so the other two keep their 1.
  EXPECT_EQ(job.Email_Restore_Log, 1);
  EXPECT_EQ(job.Email_Log, 1);
}

}  // namespace
}  // namespace qr::desktop::options
