#pragma once
// The texts of the wizard's writer and overview page, by the string ids the rest of the
// program knows them by, kept exactly.

#include <string>

namespace qr::desktop {

namespace wizard_text_id {
inline constexpr int system_state = 12;
inline constexpr int program_database = 21;
inline constexpr int log_subject = 376;
inline constexpr int cannot_create_job = 420;
inline constexpr int all_of = 157;
inline constexpr int all_local_drives = 158;
inline constexpr int manual_selection = 165;
inline constexpr int script = 167;
inline constexpr int verify = 168;
inline constexpr int compression = 169;
inline constexpr int backup_acl = 437;
inline constexpr int virus_scan = 439;
inline constexpr int virus_action = 440;
}  // namespace wizard_text_id

// The text of string `id`; "" for an id this table does not hold.
std::string wizard_text(int id);

}  // namespace qr::desktop
