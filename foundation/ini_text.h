#pragma once
// Splitting INI lines into key and value, with the optional steps the settings files use:
// comment stripping, trimming, unquoting and C-style unescaping. All work on whole lines
// without their line end.

#include "foundation/unistr.h"

namespace qr {

// Options of ini_split_entry and ini_section::line; they combine.
inline constexpr int ini_unquote_value = 1;
inline constexpr int ini_unescape_value = 2;
inline constexpr int ini_trim_value = 4;
inline constexpr int ini_strip_comments = 8;
inline constexpr int ini_all_options = 15;

// Splits at the first "=" not escaped by a backslash. Found: `key` gets the part before it
// (trimmed of blanks, unquoted, unescaped keeping escaped quotes), `value` (when not null)
// the part after it with the optional steps in the order trim, unquote, unescape; result 1.
// Not found: `key` gets the whole line unchanged, `value` the empty text; result 0. With
// ini_strip_comments the line loses its comment first.
int ini_split_entry(const unistr& line, unistr& key, unistr* value, int options);

// Cuts the text at the first "#" or ";" outside double quotes and not after a backslash;
// blanks right after a closing quote are dropped. In place.
unistr& ini_strip_comment(unistr& text);
// Drops double quotes (keeping what they enclose) and blanks right after a closing quote; a
// backslash before a double quote becomes that quote, other escapes stay. In place.
unistr& ini_unquote(unistr& text);
// Replaces C escapes: \" \' \\ \a \b \f \n \r \t \v, \x with up to four hexadecimal digits
// (none gives the unit 0), and a backslash before any other character gives that character.
// With keep_escaped_quote, \" stays as it is. A backslash at the very end is dropped. In place.
unistr& ini_unescape(unistr& text, bool keep_escaped_quote);
// True when the first character that is not white space is "[".
bool is_section_header(const unistr& line);

}  // namespace qr
