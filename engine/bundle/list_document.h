#pragma once
// The list document: a name/value dictionary as a small XML text. Devices answer the control
// text "stat" with one, and the bundle stream reads it when it opens a device.
//
//   <?xml version="1.0"?>
//   <list>
//   <k n="NAME">VALUE</k>        one line per entry, in the dictionary's order
//   </list>
//
// Names and values are escaped for XML, so a set path holding "&" or "<" keeps the document
// well-formed; the reader undoes the escapes.

#include "foundation/dict.h"
#include "foundation/unistr.h"

namespace qr::bundle {

// Replaces `out` with the document of `entries`.
void list_xml_write(const dict& entries, unistr& out);
// Adds (or replaces) the entries of a document; a later entry of the same name wins.
// result_ok, or result_malformed when the text broke the XML reader's limits.
int list_xml_read(const unistr& text, dict& entries);

}  // namespace qr::bundle
