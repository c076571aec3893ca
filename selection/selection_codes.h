#pragma once
// Results of QrSelection. Success is 0 or 1 as each function says; 0 also ends an
// enumeration; the negative values below are failures. The desktop program compares against
// these numbers.

namespace qr::selection::code {

inline constexpr int success = 0;
inline constexpr int done = 1;
inline constexpr int none = 0;
inline constexpr int found = 1;
// The path, handle, identifier or parent is unknown; or a table could not be recreated.
inline constexpr int failed = -1;
inline constexpr int file_parent_unknown = -2;  // the parent of a new file row

inline constexpr int open_failed = -260;
inline constexpr int close_failed = -263;
inline constexpr int create_failed = -270;
inline constexpr int unlock_failed = -283;
inline constexpr int pack_failed = -290;
inline constexpr int memo_compress_failed = -291;
inline constexpr int query_not_made = -740;
inline constexpr int query_refused = -741;
inline constexpr int sort_refused = -742;
inline constexpr int query_not_freed = -743;
inline constexpr int advance_failed = -745;
inline constexpr int column_missing = -1447;
inline constexpr int locks_not_freed = -1453;
inline constexpr int memo_store_failed = -1456;
inline constexpr int library_start_failed = -1464;

}  // namespace qr::selection::code

namespace qr::selection {

// Check states of a row (CB_STATE).
namespace check {
inline constexpr int empty = 0;  // a row made with the wanted state "partly, with entry"
inline constexpr int unchecked = 1;
inline constexpr int checked = 2;
inline constexpr int partly_with_entry = 3;
inline constexpr int partly_without_entry = 4;
inline constexpr int not_selectable = 5;
}  // namespace check

// FILE_TYPE values this library itself gives meaning to.
namespace kind {
inline constexpr int ordinary = 0;
inline constexpr int system_state = 4;
inline constexpr int program_database = 5;
}  // namespace kind

}  // namespace qr::selection
