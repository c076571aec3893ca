#pragma once
// Result codes of the xBase engine. Every call of the engine returns one of these: zero for
// success, a positive value for an outcome the caller acts on (end of the rows, a row refused
// by a unique tag, a lock held elsewhere, a table that is not there), a negative value for a
// failure. Callers test "negative" for failure; the positive values keep the numbers that the
// catalogue and scheduler compare against (3 at the end of a set, 20 for a unique refusal).

namespace qr::xbase::code {

inline constexpr int success = 0;

// Outcomes.
inline constexpr int bof = 2;         // a backward skip passed the first row
inline constexpr int eof = 3;         // no row (further): the end of the table or of a query
inline constexpr int after = 4;       // a seek found no such key; the next greater is current
inline constexpr int unique = 20;     // a unique tag already holds the row's key; nothing written
inline constexpr int locked = 50;     // another handle holds the lock and the wait ran out
inline constexpr int not_found = 60;  // open: the table's file does not exist

// Failures of files.
inline constexpr int err_open = -10;          // a file exists but could not be opened
inline constexpr int err_create = -20;        // a file could not be created
inline constexpr int err_exists = -21;        // create: the table exists already
inline constexpr int err_read = -30;          // reading a file failed
inline constexpr int err_write = -31;         // writing a file failed
inline constexpr int err_format = -40;        // not a table of a kind this engine reads
inline constexpr int err_corrupt = -41;       // a header, row or memo block is damaged or cut off
inline constexpr int err_memo_missing = -50;  // the table has memo columns but no memo file
inline constexpr int err_memo_full = -51;     // the memo file cannot address another block
inline constexpr int err_memory = -52;        // a stored value is too large to hold in memory

// Failures of use.
inline constexpr int err_closed = -100;  // the handle has no table open
inline constexpr int err_read_only =
    -101;  // a write on a table that could only be opened for reading
inline constexpr int err_definition = -102;   // create: a bad column list
inline constexpr int err_field = -103;        // no column of that name or number
inline constexpr int err_field_type = -104;   // the operation does not suit the column's type
inline constexpr int err_field_value = -105;  // a stored number cannot be read as a number
inline constexpr int err_overflow = -106;     // a number does not fit the column's width
inline constexpr int err_record = -107;       // no such row, or no current row
inline constexpr int err_lock = -108;         // the system refused a lock or an unlock
inline constexpr int err_relation = -109;     // a relation's slave, parent or join is not usable

// Failures of expressions.
inline constexpr int err_expr_syntax = -200;    // malformed text
inline constexpr int err_expr_type = -201;      // operands of types that do not go together
inline constexpr int err_expr_field = -202;     // an unknown column or alias
inline constexpr int err_expr_function = -203;  // an unknown function or wrong arguments
inline constexpr int err_expr_complex = -204;   // nested or long beyond the engine's limits

}  // namespace qr::xbase::code
