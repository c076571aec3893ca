#pragma once
// A restore of chosen items reads past items it did not choose on its way to its own (those
// that share a stored place with its first, or lie between its chosen ones). Damage of such an
// item is no loss of the restore's own: its report is held with the set's reports of damage
// (bundle_stream.h), which the restore settles at its end, said without blame when every chosen
// item came back, as an error otherwise. An item counts as chosen when a name the set gives it
// (its name, the path its data begins with) is chosen itself, not only a folder on the way to
// a chosen one; a chosen item whose every name is damaged is named by what the restore lacks.
// Any other job reports such damage at once.

#include <string>
#include <string_view>

#include "engine/script/job_params.h"

namespace qr::engine {

// Whether the selection chooses the path itself (or a folder above it).
bool chosen_itself(const job_params& params, std::string_view path);

// Holds the report (`format` with `first` and `second`) when the job's stream holds its reports
// of damage and the item is not `chosen`, and answers true; false when the caller is to report
// the damage as an error now.
bool hold_passed_damage(bool chosen, const char* format, const std::string& first,
                        const std::string& second = {});

}  // namespace qr::engine
