#pragma once
// The system state's index records: an opening `plugin` or `object` record with its ten
// attributes in a fixed order, an object record closed on its own line, and the closing
// records. The engine stores each as one index line of the set and rebuilds the same
// catalogue entries from them when it reads a set back.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/bundle/transport_record.h"

namespace qr::sysstate {

inline constexpr char close_object[] = "</object>";
inline constexpr char close_plugin[] = "</plugin>";

// Where a record's item lies in the set: read from the transport's callbacks.
struct record_place {
  uint32_t data_offset = 0;
  int sequence = 0;
};

std::string plugin_record(const record_place& at);
// `closed` adds " </object>" on the same line.
std::string object_record(std::string_view name, const record_place& at, int icon, bool closed);

// Writes one record through the transport's index-record slot; `name` goes beside it.
void write_record(bundle::BUNDLE_TRANSPORT_S& t, const std::string& record, const char* name);

}  // namespace qr::sysstate
