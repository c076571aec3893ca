#pragma once
// The properties record: one file's or folder's name, short name, sizes, security-descriptor
// size, four time stamps and attribute flags as a small XML text. It travels as the second
// data block of every file item (as UTF-16LE with its NUL) and tells a restore how to put
// the file back.
//
//   <?xml version="1.0"?>
//   <properties>
//   <name>NAME</name>
//   <alias>SHORT NAME</alias>                          only when there is one
//   <attributes size="N" [compressedsize="N"] aclsize="N"
//    created="ISO" ...                                 one line per stamp that is set
//    readonly="1" ...                                  one line per attribute bit set
//   ></attributes>
//
// There is no closing "</properties>". Names go in as they are, as every writer of the format
// puts them (xml_raw_text_append: only an "&" that would read as a reference, and a "<", are
// written as references); a reader undoes references and trims blanks from the ends.

#include <string>
#include <vector>

#include "foundation/file_info.h"
#include "foundation/unistr.h"

namespace qr::bundle {

// The recorded values a reader found damaged, by their names in the record ("modified",
// "size", "hidden"): a value is damaged when its text is not what the value is. A stamp is
// checked as recorded_stamp.h says, and left unset when damaged; a size, compressed size or ACL
// size must be decimal digits; an attribute flag "0" or a text beginning with "1".
using damaged_values = std::vector<std::string>;

// Replaces `out` with the record of `info`.
void properties_write(const file_info& info, unistr& out);
// Fills `info` (cleared first) from a record, and `damaged` (when given; cleared first) with
// its damaged values. result_ok, or result_malformed when the text broke the XML reader's
// limits (what was read before stays).
int properties_read(const unistr& text, file_info& info, damaged_values* damaged = nullptr);
// The same through the general XML reader, which properties_read leaves records to that are
// not in the shape properties_write gives them.
int properties_read_xml(const unistr& text, file_info& info, damaged_values* damaged = nullptr);

}  // namespace qr::bundle
