#pragma once
// Whether the set a restore or verify opens is the set its script was made for: a set file is
// asked of bundle/set_identity.h (by its header's key and the places the catalogue stored),
// a tape by the id in the header of the set it stands at. A job that finds another set there
// says so in its log and reads none of it.

#include <string>

#include "engine/current_job.h"

namespace qr::engine {

// For a set file ("disk://") of a job whose script names its set: false, with the reason
// logged, when the file holds another set. `verify`: the job verifies, else it restores.
bool holds_the_set_made_for(const current_job& job, bool verify);

// For a tape restore: false, logged, when the tape's set header there names `held`, another
// set than the one the job names (a backup that began the tape anew wrote over it).
bool tape_holds_the_set_made_for(const current_job& job, const std::string& held);

}  // namespace qr::engine
