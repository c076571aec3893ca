#pragma once
// System file protection: the list of files the system guards against replacement, which a
// backup leaves unstamped and a restore writes without touching their attributes or times.
// This system protects no file of its own accord: the list is empty until someone fills it,
// either directly or from a state folder that holds "protected_files.txt" (one Windows path a
// line). Paths compare without regard to case, '/' counting as '\'. Thread-safe.

#include <string>
#include <string_view>
#include <vector>

namespace qr::winbackup {

inline constexpr char protected_files_name[] = "protected_files.txt";

// Replaces the list.
void set_protected_files(std::vector<std::u16string> paths);
// Replaces the list with the lines of `folder`/protected_files.txt (a host folder); an absent
// file gives the empty list. False when the file exists but cannot be read.
bool load_protected_files(const std::string& folder);
bool is_file_protected(std::u16string_view windows_path);

}  // namespace qr::winbackup
