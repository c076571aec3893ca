#pragma once
// The check-box tree's texts, by the string ids the rest of the system knows them by. The
// special nodes' texts are also their selection paths, so they never change with a language.

namespace qr::desktop {

inline constexpr char my_documents_text[] = "My Documents";            // 473
inline constexpr char my_network_places_text[] = "My Network Places";  // 181
inline constexpr char system_state_text[] = "System State";            // 12
inline constexpr char program_database_text[] = "Program Database";    // 21
inline constexpr char my_computer_text[] = "My Computer";              // 436

// The tag of the system-state plug-in in the engine's plug-in list.
inline constexpr char system_state_plugin_id[] = "$sys$sysstate://";

}  // namespace qr::desktop
