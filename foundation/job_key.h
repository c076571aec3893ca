#pragma once
// Job keys, as they are stored. The engine and the scheduler make a job's key of a time:
// eight lower-case hexadecimal digits of time() ("%08x"). That key names the job's run copy
// ("<key>.xml"), its stage, its catalogue row (REC_ID) and folder, and a schedule's next run.
// The catalogue holds two more kinds of key: a set rebuilt from a tape takes the tape's set
// id, written "%lx" (one to eight digits, so a shorter key stands in the tables), and
// a few rows stand for no job at all (the special keys below). A key read from a name or a
// table is taken only in the form its reader names; none of the forms can name anything but
// one entry directly inside its folder.
//
// Job logs are named otherwise (job_log_names.h): by the job's start second in hexadecimal
// without leading zeros ("%lx" of a 64-bit time, so up to sixteen digits), in either letter
// case, since a log named in a request is compared with its history record's ignoring case.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qr {

inline constexpr size_t job_key_length = 8;

// The catalogue's special keys.
inline constexpr std::string_view key_version = "version";        // JobsTable's format row
inline constexpr std::string_view key_system_state = "00000000";  // system-state sizes
inline constexpr std::string_view key_pack_marker = "del_info";   // rows wait for a pack
inline constexpr std::string_view key_no_run = "zzzzzzzz";        // a scheduled run without a job

enum class job_key_form {
  made,       // exactly job_key_length lower-case hexadecimal digits: a key made of a time
  record,     // one to job_key_length of them: a made key or a tape's set id
  catalogue,  // a record key or one of the special keys: any REC_ID the catalogue keeps
};

// Whether `text` is a job key of `form`.
bool is_job_key(std::string_view text, job_key_form form);
// A key that stands for no job of its own (the special keys).
bool is_special_key(std::string_view key);
// The key made of the time `seconds` (its low 32 bits).
std::string job_key_of(int64_t seconds);

}  // namespace qr
