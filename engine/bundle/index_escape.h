#pragma once
// Values of index lines are written between double quotes and read back by position, so a
// value holding a double quote would shift every later value. Writers escape "&" as "&amp;"
// and '"' as "&quot;"; readers undo exactly those two references. Lines written before the
// escape existed read as before unless a name held one of those two references literally.

#include <string>

namespace qr::bundle {

std::string index_escape(const std::string& value);
std::string index_unescape(const std::string& value);

}  // namespace qr::bundle
