#pragma once
// Values of index lines are written between double quotes and read back by position; the
// format has no escape and carries names as they are. Two things would not read back as
// written: a double quote, which would shift every later value (no Windows name holds one,
// the drive map shows it as U+F022), and an "&" that begins "&amp;" or "&quot;", which
// readers of this system undo, as lines written by its earlier versions escaped "&" and '"'.
// Only those are written as "&quot;" and "&amp;"; a name such as "a&b.txt" goes in as it is.

#include <string>
#include <string_view>

namespace qr::bundle {

std::string index_escape(const std::string& value);
// The escaped value added to the end of `out`.
void index_escape_append(std::string& out, std::string_view value);
std::string index_unescape(const std::string& value);

}  // namespace qr::bundle
