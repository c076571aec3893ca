#pragma once
// A restore job file names the set it was made for (its index path) and chose its items by the
// places that set stored them at. Run from the command line once another set file stands at
// the set's name (the set was replaced, or another one was put there), it would restore
// nothing that was chosen; the file is looked at before the job is handed over, so the user
// learns it at once rather than from a job that ended with errors.

#include <string>

namespace qr::desktop {

// For the text of a restore job file whose set file holds another set: the message naming the
// file and both sets. Empty for any other job, or when the file cannot tell (the engine then
// looks for itself).
std::string restore_set_refusal(const std::string& job_text);

}  // namespace qr::desktop
