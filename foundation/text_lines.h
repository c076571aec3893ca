#pragma once
// Text files read and written line by line as UTF-16 text, over stdio streams.
//
// Each stream used here has a remembered mark, its encoding: a file written from its start
// becomes UTF-16 little-endian with a byte-order mark; reading takes UTF-16 in either byte
// order (with a mark) or UTF-8 (without one). Written lines end CR LF; reading drops every CR
// and keeps the LF. Streams are binary on Linux, so nothing here changes a stream's mode.
//
// For a regular file the mark is taken from the file's first two bytes whenever it is needed
// (a write-only stream reads them through a read-only descriptor of its own), so a stream,
// appending ones included, never writes one encoding into a file of another. The recorded
// mark serves streams that are no regular file and files the process may not read: it is set
// when a write starts the file.
//
// The recorded marks live in a process-wide table behind a lock, so threads may use this layer
// at the same time, each on its own streams. The table grows as needed. A stream's entry is
// freed when a read meets the end of the file, or by close_text_file; an entry left behind by
// a stream closed with plain fclose starts afresh when its address serves another file.

#include <cstddef>
#include <cstdio>
#include <string>

#include "foundation/unistr.h"

namespace qr {

inline constexpr char16_t text_mark_utf8 = 0;          // no byte-order mark
inline constexpr char16_t text_mark_utf16le = 0xFEFF;  // file bytes FF FE
inline constexpr char16_t text_mark_utf16be = 0xFFFE;  // file bytes FE FF

// Reads one line into buffer, which holds size units: at most size - 1 units and a NUL, the
// LF kept when it fits. A longer line arrives in pieces over several calls. UTF-8 text is read
// as a byte line of at most size - 2 bytes, and a character is never split between pieces
// unless its bytes alone exceed that (buffers below 6 units). At file position 0 the file's
// mark is detected first and skipped. Returns buffer, or null at the end of the file, when nothing
// could be read, or for a buffer of fewer than 2 units.
char16_t* read_text_line(char16_t* buffer, int size, FILE* file);

// The longest line, in UTF-16 units without its line end, that readers of settings and
// scripts take: the longest text a unistr holds. A longer one is refused rather than held
// whole (whatever the file holds) or cut short unnoticed.
inline constexpr size_t max_text_line_units = unistr::max_length;

enum class whole_line { read, end, too_long };

// Reads one whole line with read_text_line, joining its pieces, into `line` (its LF kept, as
// read_text_line keeps it). whole_line::end when nothing was left to read; too_long when the
// line holds more than `limit` units before its end: `line` then holds what was read, and the
// rest of the line is not read.
whole_line read_whole_text_line(FILE* file, std::u16string& line,
                                size_t limit = max_text_line_units);

// Writes NUL-terminated UTF-16 text with a CR before every LF. At the start of the file
// (position 0; for an append stream, an empty file) the stream becomes UTF-16 little-endian
// and the mark FF FE is written and flushed first; elsewhere the stream's mark decides:
// UTF-16 in its byte order, or UTF-8 for mark 0. Returns the number of text units
// written; writing stops at the first failed write.
int write_text_line(const char16_t* text, FILE* file);

// 1 when the file begins with a UTF-16 byte-order mark (either order), else 0. As
// detect_bom, whose mark it records.
int has_bom(FILE* file);

// Reads the first two bytes of the file, records the stream's mark and returns it
// (text_mark_utf16le for FF FE, text_mark_utf16be for FE FF, otherwise 0). The position is
// put back where it was. A stream that cannot seek (a pipe) gives 0 and loses nothing.
char16_t detect_bom(FILE* file);

// Forgets the stream's mark and closes it: 0, or EOF as fclose reports it.
int close_text_file(FILE* file);

}  // namespace qr
