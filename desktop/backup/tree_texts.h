#pragma once
// The check-box tree's texts, by the string ids the rest of the system knows them by. The
// special nodes' texts are also their selection paths, so they never change with a language.

namespace qr::desktop {

inline constexpr char my_documents_text[] = "My Documents";            // 473
inline constexpr char my_network_places_text[] = "My Network Places";  // 181
inline constexpr char system_state_text[] = "System State";            // 12
inline constexpr char program_database_text[] = "Program Database";    // 21
inline constexpr char my_computer_text[] = "My Computer";              // 436

// Drive probes.
inline constexpr int drive_missing_id = 382;
inline constexpr char drive_missing_text[] =
    "The system can't find the drive specified or the device is no longer available.";
inline constexpr int no_media_id = 383;
inline constexpr char no_media_text[] =
    "No media found in specified drive.  Please enter desired media or cancel this "
    "operation.";
inline constexpr int retry_failed_id = 384;
inline constexpr char retry_failed_text[] =
    "Requested operation failed.  The system is returning to the application.";
inline constexpr int access_denied_id = 385;
inline constexpr char access_denied_text[] = "Access to the specified device is denied.";

// The tag of the system-state plug-in in the engine's plug-in list.
inline constexpr char system_state_plugin_id[] = "$sys$sysstate://";

}  // namespace qr::desktop
