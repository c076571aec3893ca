/*
 * Moves the log and mailing choices between an options record and the page's state, and decides
 * what is enabled and what blocks leaving. A load fills the state, the enable and leave checks
 * read it, and a store writes it back. The mode picks which of the mail flags take part, and a
 * write option of 0 drops mailing and printing in load, enable and store alike.
 */
#include "desktop/options/notification_rules.h"

namespace qr::desktop::options {

notification_state load_notification(const OptionsRecord& record, int mode) {
  notification_state s;
  // Values other than 0 and 2 load as 3, so a record holding 1 comes back as 3 on the next store.
  s.log_write = record.Log_Write_Opt == 0 ? 0 : record.Log_Write_Opt == 2 ? 2 : 3;
  s.notify = record.Log_Notify_Opt >= 0 && record.Log_Notify_Opt <= 2 ? record.Log_Notify_Opt : 3;
  if (record.Log_Write_Opt != 0) {
    if (mode == 1) {
      s.email = record.Email_Backup_Log != 0;
    } else if (mode == 2) {
      s.email = record.Email_Restore_Log != 0;
    } else {
      s.backup_logs = record.Email_Backup_Log != 0;
      s.restore_logs = record.Email_Restore_Log != 0;
      s.email = record.Email_Log != 0;
    }
    s.print = record.Print_Log != 0;
  }
  return s;
}

notification_enables notification_enabled(const notification_state& state, int mode) {
  if (state.log_write == 0) return {};
  return {true, state.email, mode == 0 && state.email};
}

const char* email_box_text(int mode) {
  switch (mode) {
    case 1: return "&E-mail backup logs";
    case 2: return "&E-mail restore log";
    default: return "&E-mail the following logs:";
  }
}

int check_notification_leave(const notification_state& state, int mode, bool email_complete) {
  if (mode != 0 || !state.email) return 0;
  if (!state.backup_logs && !state.restore_logs) return 444;
  if (!email_complete) return 443;
  return 0;
}

void store_notification(const notification_state& state, int mode, OptionsRecord& record) {
  record.Log_Write_Opt = state.log_write;
  record.Log_Notify_Opt = state.notify;
  if (state.log_write == 0) {
    record.Print_Log = 0;
    record.Email_Log = 0;
    // A job or restore sheet clears only the flag of its own kind: mode 1 leaves Email_Restore_Log
    // as it was.
    if (mode != 2) record.Email_Backup_Log = 0;
    if (mode != 1) record.Email_Restore_Log = 0;
    return;
  }
  // While the mail settings are incomplete the three mail flags keep their earlier values,
  // whatever the boxes show; Print_Log below is stored either way.
  if (record.EmailComplete) {
    if (mode == 1) {
      record.Email_Backup_Log = record.Email_Log = state.email;
    } else if (mode == 2) {
      record.Email_Restore_Log = record.Email_Log = state.email;
    } else {
      record.Email_Log = state.email;
      record.Email_Backup_Log = state.email && state.backup_logs;
      record.Email_Restore_Log = state.email && state.restore_logs;
    }
  }
  record.Print_Log = state.print;
}

void clear_incomplete_mailing(int mode, OptionsRecord& default_record, OptionsRecord& job_record,
                              notification_state& state) {
  for (OptionsRecord* r : {&default_record, &job_record}) {
    if (mode != 2) r->Email_Backup_Log = 0;
    if (mode != 1) r->Email_Restore_Log = 0;
    if (mode == 0) r->Email_Log = 0;
  }
  state.email = false;
  if (mode == 0) state.backup_logs = state.restore_logs = false;
}

}  // namespace qr::desktop::options
