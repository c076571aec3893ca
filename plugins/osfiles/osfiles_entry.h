#pragma once
// The outside file bundle bndosfiles: single files handed over as "sysfile://" and an
// absolute Windows path (the system-state plug-in's staged copies, SysVol, protected files,
// boot files, profile hives). It stores each as one file item of the set and puts it back at
// the same path, always replacing the file there and never beneath the job's alternate
// folder; the engine's single-file routines do both under the bundle name "bndosfiles". An
// item path that is relative or steps up with ".." is refused: it comes from the set, and
// must not move a file elsewhere.

#include <string_view>

#include "engine/bundle/transport_record.h"

namespace qr::osfiles {

inline constexpr char bundle_tag[] = "$sys$sysfile://";
inline constexpr char bundle_name[] = "bndosfiles";
inline constexpr char description[] = "System files";

// Whether the location (the text after "sysfile://") is an absolute drive-letter or share
// path without a ".." step.
bool is_safe_location(std::string_view location);

int operation(bundle::BUNDLE_TRANSPORT_S* t);

}  // namespace qr::osfiles
