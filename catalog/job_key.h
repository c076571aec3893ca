#pragma once
// Job keys: the REC_ID of a job's rows and the name of its folder in the program database
// folder. A key comes from the engine (eight lower-case hexadecimal digits of a time), from a
// tape import (the set id in hexadecimal, possibly shorter), or is one of the special keys of
// the tables. Keys read from tables or passed by callers name folders that are created, listed
// and removed, so only these forms are accepted: none of them can name anything but a folder
// directly inside the database folder.

#include <string_view>

namespace qr::catalog {

// The special keys.
inline constexpr std::string_view key_version = "version";        // JobsTable's format row
inline constexpr std::string_view key_system_state = "00000000";  // system-state sizes
inline constexpr std::string_view key_pack_marker = "del_info";   // rows wait for a pack
inline constexpr std::string_view key_no_run = "zzzzzzzz";        // schedule log without a job

inline constexpr size_t job_key_length = 8;

// One to eight lower-case hexadecimal digits, or a special key.
bool is_job_key(std::string_view key);
// A key that stands for no job of its own (the special keys).
bool is_special_key(std::string_view key);

}  // namespace qr::catalog
