#pragma once
// A quick reader for properties records exactly as properties_write makes them: the same
// lines, attributes and order, names escaped the way it escapes them. It gives what the XML
// reader path of properties_read gives for such a record without the reader's per-parse lock,
// token copies and dictionary; anything it does not recognise (another writer's spacing, other
// references, a control character, a truncated record) it leaves to that path.

#include <string_view>

#include "engine/bundle/properties_record.h"
#include "foundation/file_info.h"

namespace qr::bundle {

// Fills `info` (cleared first) and `damaged` (when given) from a record in the written shape and
// answers true; false when the text is in any other shape, with `info` and `damaged` then in no
// particular state.
bool properties_scan(std::u16string_view text, file_info& info, damaged_values* damaged = nullptr);

}  // namespace qr::bundle
