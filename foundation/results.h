#pragma once
// The result codes of the foundation library. Operations on files, streams and ciphers answer
// with result_ok or result_failed; lookups, loads and computations that can find nothing or
// cannot be done answer with result_done or result_not_done. No foundation function throws.

namespace qr {

inline constexpr int result_ok = 0;
inline constexpr int result_failed = -1;
// Input that breaks a reader's limits (an over-long token, too deep nesting): the reader
// stopped there and reports the document as not read.
inline constexpr int result_malformed = -2;
// A file that exists could not be opened or read (no access, not a regular file).
inline constexpr int result_unreadable = -3;

inline constexpr int result_done = 1;
inline constexpr int result_not_done = 0;

}  // namespace qr
