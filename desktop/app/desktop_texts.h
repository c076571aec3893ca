#pragma once
// The desktop program's texts that its start-up, frame and job start show, by the string ids
// the rest of the program knows them by. Window classes show a message by its id
// (desktop/app/window/message.h); the texts are kept exactly.

#include <cstddef>
#include <string>

namespace qr::desktop {

// The application title: window captions, the caption of every message box, file filters.
inline constexpr char app_title[] = "Quorkeeper";
inline constexpr char version_text[] = "7.10.0027";

namespace text_id {
inline constexpr int another_instance = 200;
inline constexpr int job_running = 490;
inline constexpr int service_unavailable = 506;
inline constexpr int cannot_connect_engine = 661;
inline constexpr int boot_disc_failed = 61451;
inline constexpr int global_settings = 152;
inline constexpr int new_backup_job = 721;
inline constexpr int job_filter = 80;
inline constexpr int about_item = 179;
inline constexpr int missing_input_path = 496;
inline constexpr int restore_needs_qrs = 498;
inline constexpr int input_not_found = 499;
inline constexpr int backup_needs_qkp = 500;
inline constexpr int log_not_found = 380;
inline constexpr int no_logs_found = 386;
inline constexpr int delete_logs_question = 494;
// Drive probes of the check-box tree.
inline constexpr int drive_missing = 382;
inline constexpr int no_media = 383;
inline constexpr int retry_failed = 384;
inline constexpr int drive_access_denied = 385;
// The backup view.
inline constexpr int destination_exists = 83;
inline constexpr int select_destination = 95;
inline constexpr int select_items = 96;
inline constexpr int enter_job_name = 323;
inline constexpr int job_exists = 360;
inline constexpr int job_properties_caption = 387;
inline constexpr int bad_job_name = 419;
inline constexpr int job_not_created = 420;
inline constexpr int refresh_question = 430;
inline constexpr int operation_aborted = 479;
inline constexpr int script_device_missing = 491;
inline constexpr int job_not_saved = 528;
inline constexpr int dr_on_system_drive = 61446;
// Ticking "System State" for a restore while the directory service runs.
inline constexpr int directory_running = 174;
inline constexpr int default_destination_question = 497;
inline constexpr int log_subject = 376;
inline constexpr int import_needs_qk7 = 441;
inline constexpr int import_file_missing = 442;
inline constexpr int set_filter = 81;
}  // namespace text_id

// The text of string `id`; "" for an id this table does not hold.
std::string string_text(int id);

// A command-line backup whose destination lies on no device; the path goes in for %s.
inline constexpr char unresolved_destination_text[] = "Error: Cannot resolve destination: %s.";
// Shown for a command whose outside program does not exist on this system (the boot-disc
// program, the help system).
inline constexpr char not_present_text[] = "This feature is not present on this system.";
// The selection tables could not be opened in the user's state folder (named for %s, or the
// folder's rule when it could not be made).
std::string selection_tables_unavailable_text(const std::string& folder);
// The user's settings file had lines that could not be read (`bad_lines`, the first of them
// line `first_line` holding `first_text`): they were left out, and the file as it was is kept
// under `set_aside`.
std::string damaged_settings_text(const std::string& path, size_t bad_lines, size_t first_line,
                                  const std::string& first_text, const std::string& set_aside);
// A settings file that is no settings file at all: it is left as it is, and nothing is stored.
std::string unreadable_settings_text(const std::string& path);
// The user's settings file is no file (a pipe, a device or a folder has its name): nothing
// was read from it and nothing is kept until it is removed.
std::string settings_not_a_file_text(const std::string& path);
// A job request whose text does not fit its field: `what` names the text.
std::string too_long_text(const std::string& what, size_t limit);

}  // namespace qr::desktop
