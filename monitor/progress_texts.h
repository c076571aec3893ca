#pragma once
// The progress window's texts, by the string ids the rest of the system knows them by.

namespace qr::monitor {

inline constexpr char progress_title[] = "Backup Progress";  // template 252
inline constexpr char progress_label[] = "Progress:";
inline constexpr char backup_name[] = "Backup";                 // 131
inline constexpr char restore_name[] = "Restore";               // 132
inline constexpr char import_name[] = "Import";                 // 133
inline constexpr char verify_name[] = "Verify";                 // 134
inline constexpr char backup_and_verify_name[] = "Backup and Verify";  // 157
inline constexpr char cd_progress_label[] = "CD Progress:";     // 125
inline constexpr char dvd_progress_label[] = "DVD Progress:";   // 126
inline constexpr char calculating_text[] = "Calculating";       // 151
// What a verify or an import selected, which is not counted before it runs: all of the set.
inline constexpr char whole_set_text[] = "Whole set";
// What a backup that ended before its totals came selected: it was never counted.
inline constexpr char not_counted_text[] = "Not counted";
// The time left before it can be estimated: the totals or the first bytes have not come.
inline constexpr char remaining_unknown_text[] = "-";
inline constexpr char waiting_for_totals_text[] = "(Waiting on totals for progress...)";
inline constexpr char hide_progress_label[] = "&Hide Progress";  // 149
inline constexpr char ok_label[] = "&OK";
inline constexpr char backup_paused_text[] = "Backup paused...";    // 206
inline constexpr char restore_paused_text[] = "Restore paused...";  // 207
inline constexpr char import_paused_text[] = "Import paused...";    // 208
inline constexpr char verify_paused_text[] = "Verify paused...";    // 209
inline constexpr char completed_caption[] = "Completed";                          // 146
inline constexpr char completed_with_errors_caption[] = "Completed with Errors";  // 147
inline constexpr char aborted_caption[] = "Aborted";                              // 148
inline constexpr char database_restart_text[] =  // 135
    "You must shut down and restart the Quorlith Backup Service to complete the restore of the "
    "program database.";
inline constexpr char system_restart_text[] =  // 136
    "The system must be restarted to complete the restore of System State.";

// Dialog 202, which Stop opens, and its confirmation, dialog 203.
inline constexpr char paused_dialog_title[] = "Operation Paused";
inline constexpr char paused_dialog_text[] = "This operation has been paused.";
inline constexpr char paused_dialog_question[] = "What would you like to do?";
inline constexpr char resume_normally_label[] = "&Resume the operation normally";
inline constexpr char stop_immediately_label[] = "&Stop Immediately";
inline constexpr char finish_file_label[] = "&Finish the current file, then stop";
inline constexpr char confirm_title[] = "Confirm";
inline constexpr char confirm_text[] = "Are you sure?";

}  // namespace qr::monitor
