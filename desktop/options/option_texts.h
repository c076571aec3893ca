#pragma once
// The texts of the option sheet and its pages, by the string ids the rest of the system knows
// them by. A page's checks answer with an id; the window shows the text.

#include <string>

namespace qr::desktop::options {

inline constexpr int no_message = 0;

// The sheet
inline constexpr char global_settings_caption[] = "Global Settings";                   // 152
inline constexpr char backup_job_caption[] = "Properties for Backup Job:  ";
inline constexpr char restore_caption[] = "Properties for Restore:  Backup Job - ";
inline constexpr char device_caption_format[] = "%s Properties";
inline constexpr char sheet_note[] =  // 472
    "NOTE:  Changes made do not take effect until either the program is restarted or until a "
    "new backup script is created.";

// The text of a message id of the pages below; empty for an id they do not use.
std::string message_text(int id);

// The Custom pages' Browse picked a file that cannot be run as a command.
std::string not_a_program_text(const std::string& path);

}  // namespace qr::desktop::options
