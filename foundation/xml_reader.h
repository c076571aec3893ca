#pragma once
// xml_parse: the XML reader of the system. It reads a narrow dialect of XML from a byte
// source and reports it event by event to a handler (xml_handler.h):
//
// - Start, end and empty-element tags work as in XML (an empty-element tag gives an element
//   end with an empty name); end tags are not matched against start tags.
// - Attribute values may be double-quoted or unquoted; an apostrophe is an ordinary character.
//   Names and values arrive byte by byte (a byte 80-FF becomes the unit FF80-FFFF); only
//   element names (UTF-8) and text (UTF-8) are decoded.
// - Entity and character references are not resolved; a double quote never reaches a name,
//   value or text; line ends read as blanks.
// - Processing instructions, comments, "<!" constructs and "<![" / CDATA sections are reported
//   through construct_start (by default an element start; name = first word, attributes =
//   the words after it) without an end; "<!DOCTYPE" and "<!ATTLIST" are never closed.
// - Text before the first markup and after the last one is not reported.
// - Input beginning FF FE or FE FF is UTF-16 in that byte order; anything else is eight-bit.
//
// Limits: a token longer than max_xml_token bytes, or more than max_open_markup
// constructs open at once, stops the parse: the document is malformed. The reader never ends
// the process.
//
// Parses run side by side: each keeps its tokenizer and parser state to itself, so none waits
// for another's (the service checks a member's script of 64 MiB while it reads its own
// tables and other callers' scripts). start() runs first, end() last.

#include <cstddef>

#include "foundation/byte_source.h"
#include "foundation/xml_handler.h"

namespace qr {

inline constexpr int max_open_markup = 128;
// The longest token (a name, a word of text, a run of blanks), in bytes.
inline constexpr size_t max_xml_token = size_t(1) << 20;

// Reads the whole source (up to a limit breach) and reports it to the handler. Results:
// result_ok; result_malformed when the input broke a limit or the handler called fail();
// result_failed when memory ran out.
int xml_parse(byte_source& source, xml_handler& handler);

}  // namespace qr
