#pragma once
// The catalogue feed of index lines. During an import ("rebuild") every element line read
// back from the set becomes a catalogue row under the job's record id, and a file line counts
// its bytes and one file as finished; in every other job the bundles record their own rows,
// so the feed does nothing.

#include <string>

#include "engine/item/item_job.h"

namespace qr::engine {

// Feeds one line; answers the path of the element it recorded (empty when none), which the
// caller shows as the current file. The path is written to the job log.
std::string catalog_index_line(item_job& job, const std::string& line);

}  // namespace qr::engine
