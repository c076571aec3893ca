#pragma once
// Restored folders get their recorded times and attributes back only once everything inside
// them has been written (writing into a folder changes its times). The folder bundle queues
// each folder it restores; the operation applies the queue at the end of the restore, the
// innermost folders first. A place that is no longer a plain folder (a link put there
// meanwhile) is left alone. Job thread only.

#include <cstddef>

#include "foundation/file_info.h"
#include "foundation/unistr.h"

namespace qr::engine {

void defer_folder_stamp(const unistr& path, const file_info& info);
// Applies and empties the queue. Each folder whose times or attributes could not be set is
// named in a warning; the number of them.
size_t apply_folder_stamps();

}  // namespace qr::engine
