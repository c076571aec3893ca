#pragma once
// Preparing text for XML and reading it back.
//
// The XML reader (xml_reader.h) hands references such as "&amp;" through unchanged, so a
// reader that wants the plain text undoes them itself with xml_unescape.

#include <string>
#include <string_view>

#include "foundation/unistr.h"

namespace qr {

// Replaces each "&" by "&amp;", "<" by "&lt;" and ">" by "&gt;" in place; every other
// character, quotes included, stays. A text without those three is left untouched.
unistr& xml_escape(unistr& text);

// Makes any text safe as element text or as a double-quoted attribute value, such that
// xml_unescape of what the reader delivers gives the text back: "&", "<", ">" and the double
// quote become entity references, line feeds and carriage returns (which the reader takes
// for blanks) become "&#10;" and "&#13;", and blanks and tabs at either end (which readers
// trim) become "&#32;" and "&#9;". In place.
unistr& xml_escape_value(unistr& text);
// The same, appending the escaped `text` to `out`.
void xml_escape_value_append(std::u16string_view text, std::u16string& out);

// Appends `text` as it is, for documents whose format inserts names without escaping, but
// for what would not read back as itself: an "&" that begins a reference xml_unescape decodes
// becomes "&amp;"; "<", ">" and the double quote, which the reader takes for markup, and line
// feeds and carriage returns, which it takes for blanks, become references (no file name
// holds any of them: the drive map shows them as private-use characters). Blanks and tabs at
// the ends stay, and a reader that trims takes them off.
void xml_raw_text_append(std::u16string_view text, std::u16string& out);

// Whether text[at] is an "&" that begins a reference xml_unescape decodes.
bool xml_reference_at(std::u16string_view text, size_t at);

// Decodes the predefined entities (&amp; &lt; &gt; &quot; &apos;) and decimal and hexadecimal
// character references in place. A reference that is not one of those, or names no character
// (0, a surrogate, beyond U+10FFFF), stays as written; so does a lone "&".
unistr& xml_unescape(unistr& text);

}  // namespace qr
