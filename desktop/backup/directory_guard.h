#pragma once
// Whether the directory service is stopped for a restore: the platform setting
// "DirectoryRestoreMode" (a number) of the local machine's Platform key, 0 when it is missing.
// While a shown backup set holds the directory and the setting is 0, "System State" and
// "Program Database" cannot be ticked for a restore (check_toggle.h).

namespace qr::desktop {

inline constexpr char16_t directory_restore_mode_value[] = u"DirectoryRestoreMode";

bool directory_restore_mode();

}  // namespace qr::desktop
