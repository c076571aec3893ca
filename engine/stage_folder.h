#pragma once
// The stage of a disc backup that names no folder of its own: the program folder's
// Buffered\<key>. Buffered belongs to root (the service makes it), so the service makes the
// job's folder in it and gives it to the job's user, who writes the set there as the user;
// the disc is burnt from it. Nobody else can make, replace or reach a name there, and a
// folder of that key that is not the job user's is never used.

#include <string>

#include "engine/current_job.h"

namespace qr::engine {

// Makes (or finds) the job's stage folder when the job stages in the program folder: "" when
// it is ready or the job stages elsewhere, else why it cannot be used.
std::string prepare_stage_folder(const current_job& job);
// Removes the job's stage folder once it is empty (what is left in it stays, and so does it).
void remove_stage_folder(const current_job& job);

}  // namespace qr::engine
