#pragma once
// The texts the restore side shows, by the string ids the rest of the program knows them by,
// kept exactly (the blanks and line breaks included). Window classes show them with
// show_text (desktop/app/window/message.h).

#include <string>

#include "desktop/restore/catalog_explorer.h"

namespace qr::desktop {

namespace restore_text_id {
inline constexpr int system_state_overwrites = 411;
inline constexpr int nothing_selected = 421;
inline constexpr int restore_cancelled = 424;
inline constexpr int cannot_create_job = 426;
inline constexpr int job_running = 503;
inline constexpr int not_saved = 567;
inline constexpr int aborted = 569;
inline constexpr int database_overwrites = 673;
inline constexpr int log_subject = 377;
inline constexpr int unable_to_open = 52;
inline constexpr int unknown_open_error = 32;
}  // namespace restore_text_id

// The text of message `id`; "" for an id this table does not hold.
std::string restore_message(int id);

// A restore of a tape set needs a tape drive to read it from.
inline constexpr char no_tape_device_text[] =
    "No tape device found.  Connect a tape device to restore this backup set.";

// A restore to a temporary location needs the folder.
inline constexpr char no_restore_folder_text[] =
    "Choose the folder to restore to, or restore to the original location.";

// The message of a set that could not be shown: 52 or 32.
std::string set_open_failure_text(set_open_result result);

// A restore job file chosen in Save As, with the ".qrs" a chosen name lacks; "" for none.
std::string restore_job_file_path(const std::string& chosen);
// The question before Save As replaces the file at `path`.
std::string replace_file_question(const std::string& path);

// The warning of a refused restore job: `first` followed by 567 when the job was to be saved,
// else by 569.
std::string restore_refusal_text(const std::string& first, bool save);

}  // namespace qr::desktop
