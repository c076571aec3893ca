/*
 * Supplies fixed numbers, name pieces and printf formats to the code that stores, restores and
 * verifies items. Nothing here runs or keeps state: a caller picks a format and must pass
 * arguments matching its conversions in number, order and type. The message formats end in a line
 * feed, while the name pieces and the closing tag do not.
 */
#pragma once
// The messages, message levels and catalogue file types of backing up and restoring single
// files, named once.

namespace qr::engine {

// Message levels of the transport's message slot.
inline constexpr int level_info = 1;
inline constexpr int level_warning = 5;
inline constexpr int level_error = 6;

// Catalogue file types.
inline constexpr int file_type_plain = 0;
// Catalogue rows start with file type 0, so a row has this value only when it is set explicitly.
inline constexpr int file_type_system_state = 1;
inline constexpr int file_type_table_file = 6;

// As an array its sizeof counts the NUL (6 for five letters), so a prefix test must compare one
// less.
inline constexpr char system_state_prefix[] = "bndos";
// Shares only "bnd" with system_state_prefix, so a test for that prefix does not match this name.
inline constexpr char table_file_bundle[] = "bndtabfile";
// The separator is included: skipping these nine characters lands on the path.
inline constexpr char folder_scheme[] = "dirent://";

// Backing up.
inline constexpr char text_backup_stopped[] = "%s: Backup stopped by user (top level)\n";
// Takes two strings, the path second; text_cannot_open takes the path alone, so exchanging the two
// changes the argument list.
inline constexpr char text_file_not_found[] = "%s: File not found: %s\n";
inline constexpr char text_path_too_long[] =
    "%s: Couldn't open file, its path or a name in it is too long: %s\n";
inline constexpr char text_excluding_folder[] = "Excluding folder: %s\n";
// %lld needs a long long; int64_t is a plain long on 64-bit Linux, so such a size needs a cast.
inline constexpr char text_excluding_file[] = "Excluding file: %s, size: %lld bytes\n";
inline constexpr char text_backup_infected[] = "%s: File infected: %s\n";
inline constexpr char text_cannot_open[] = "Couldn't open file: %s\n";
inline constexpr char text_cannot_read[] = "Couldn't read file: %s\n";
inline constexpr char text_special_file[] =
    "Skipped a named pipe, socket or device node (no file content to store): %s\n";
inline constexpr char text_stopped_in_file[] = "Backup stopped by user (file level)\n";
inline constexpr char text_read_bytes_error[] = "%s: File read bytes error: %s\n";
// True only while the file is kept out of item_job's archive_bits, whose marks are cleared once
// the set closes well.
inline constexpr char text_item_failed[] =
    "%s: the stored copy is incomplete and the file stays marked for backup: %s\n";
inline constexpr char text_changed_while_read[] =
    "File changed as it was read (its size or modification time is no longer what it was when "
    "the backup found it): the stored copy may be neither the old nor the new content: %s\n";
// Printing a path through %s keeps a percent sign in a file name from being read as a conversion.
inline constexpr char text_progress[] = "%s\n";
inline constexpr char index_file_end[] = "</file>";

// Restoring and verifying.
inline constexpr char text_file_exists[] = "File exists: %s\n";
inline constexpr char text_existing_newer[] = "Existing file is more recent: %s\n";
inline constexpr char text_verify_missing[] = "File Not Found: %s\n";
inline constexpr char text_verify_mismatch[] = "File mismatch: %s\n";
// Separate from a mismatch, because nothing was learned about the file on disk.
inline constexpr char text_verify_unread[] =
    "Couldn't read the stored copy of the file from the set, so it was not compared: %s\n";
// The int comes first, then the path.
inline constexpr char text_write_error[] = "File write error: %d on file %s\n";
inline constexpr char text_partial_removed[] = "The incomplete file was removed: %s\n";
inline constexpr char text_restore_infected[] = "File infected: %s\n";
inline constexpr char text_unsafe_path[] =
    "Skipped an item whose path leads outside the restore target: %s\n";
inline constexpr char text_no_key[] =
    "The backup set is encrypted and no key was given to read it: %s\n";
inline constexpr char text_bad_item[] = "The item is damaged and was skipped: %s\n";
// Takes the item's name in the set, then the path from its data, the pair item_names_agree
// compares.
inline constexpr char text_names_disagree[] =
    "The item is damaged and was skipped: %s (its data names it %s)\n";
inline constexpr char text_folder_damaged[] = "Unsafe or damaged folder item: %s\n";
inline constexpr char text_time_unrecorded[] =
    "The file was restored, but its recorded modification time is missing or damaged, so it "
    "has the time of the restore: %s\n";
inline constexpr char text_folder_time_unrecorded[] =
    "The folder was restored, but its recorded modification time is missing or damaged, so it "
    "has the time of the restore: %s\n";
// A verify finds the same damage a restore would warn of.
inline constexpr char text_time_unrecorded_verify[] =
    "The file's recorded modification time is missing or damaged: %s\n";
inline constexpr char text_folder_time_unrecorded_verify[] =
    "The folder's recorded modification time is missing or damaged: %s\n";
// A recorded value other than the modification time damaged ("file" or "folder", the value's
// words, then the item).
inline constexpr char text_value_damaged[] =
    "The %s was restored, but its recorded %s is damaged and was not used: %s\n";
// Same argument order as text_value_damaged, so one call can choose either: "file", "access time"
// and a path give "The file's recorded access time is damaged: " and the path.
inline constexpr char text_value_damaged_verify[] = "The %s's recorded %s is damaged: %s\n";
inline constexpr char text_file_unstamped[] =
    "The file was restored, but its recorded times or attributes could not be set: %s\n";

}  // namespace qr::engine
