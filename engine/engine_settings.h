#pragma once
// Where the engine keeps its own settings in the registry (HKEY_LOCAL_MACHINE).

namespace qr::engine {

// The product key: its "Version" value names the program version in every job log.
inline constexpr char16_t product_key[] = u"SOFTWARE\\Quorlith\\Quorkeeper";
inline constexpr char product_key_path[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorlith\\Quorkeeper";
inline constexpr char version_value[] = "Version";

// The mail account's password, kept as a secret value (never in the hive file).
inline constexpr char16_t mail_key[] = u"SOFTWARE\\Quorlith\\Quorkeeper\\Mail";
inline constexpr char16_t mail_password_value[] = u"Password";

// The command that prints a job log: a program and its arguments separated by blanks, the
// log's path appended as the last argument. Never run through a shell.
inline constexpr char settings_key_path[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorlith\\Quorkeeper\\Settings";
inline constexpr char print_command_value[] = "PrintCommand";
inline constexpr char default_print_command[] = "lp";

// How many threads read and compress file bodies during a backup: a count, or one per core
// when the value is missing, 0 or not a number.
inline constexpr char workers_value[] = "Workers";

}  // namespace qr::engine
