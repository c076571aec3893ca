#pragma once
// The Notification page: what its controls show for a record and a mode, which of them are
// enabled, the check when the user leaves the page and what OK stores.
//
// Modes: 0 Global Settings (backup and restore logs), 1 a backup job, 2 the restore sheet.

#include "desktop/app/options_record.h"

namespace qr::desktop::options {

struct notification_state {
  int log_write = 3;    // Log_Write_Opt of the checked radio: 0, 2 or 3
  int notify = 3;       // Log_Notify_Opt of the checked radio: 0 to 3
  bool email = false;   // the e-mail box (1321)
  bool backup_logs = false;   // 1089, mode 0 only
  bool restore_logs = false;  // 1090, mode 0 only
  bool print = false;
};

struct notification_enables {
  bool email = false;          // the e-mail box and the print box
  bool settings_button = false;
  bool log_boxes = false;      // 1089 and 1090 enabled and shown (mode 0)
};

// The page's controls as its initialisation sets them.
notification_state load_notification(const OptionsRecord& record, int mode);

// The enable rules: nothing delivers without a log; the settings button and the log boxes
// follow the e-mail box.
notification_enables notification_enabled(const notification_state& state, int mode);

// The text of the e-mail box by mode (strings 86, 87, 88).
const char* email_box_text(int mode);

// Leaving the page: 444 (mode 0, mailing with neither log box), 443 (mailing with incomplete
// settings; Retry stays, Cancel unticks the mailing boxes), else 0.
int check_notification_leave(const notification_state& state, int mode, bool email_complete);

// OK: stores the controls into the record.
void store_notification(const notification_state& state, int mode, OptionsRecord& record);

// After the e-mail dialog: with settings still incomplete, the mailing options of the mode
// are cleared in both records and the boxes unticked.
void clear_incomplete_mailing(int mode, OptionsRecord& default_record, OptionsRecord& job_record,
                              notification_state& state);

}  // namespace qr::desktop::options
