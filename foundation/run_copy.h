#pragma once
// The run copy of a job's script: the service's own copy of the script a job runs, made when
// the job is handed over (by a client over the bus, by the scheduler from a schedule's
// script) in the program folder's folder "runs", which root alone reaches (a script may hold
// a mail password). The job reads its script there, as the service, and the copy goes when
// the job ends. Nobody but the service makes, replaces or removes a name there: no other
// user's file is ever taken for a job's script, and nobody keeps a run from being handed over.
// A process that runs jobs in a program folder of its own (qrjob) keeps its copies the same
// way, as whoever it runs as.

#include <cstdint>
#include <string>
#include <string_view>

namespace qr {

// The engine's reference to the run copy of the job `key`: "~x/runs/<key>.xml".
std::string run_copy_reference(std::string_view key);
// The job key a run copy's reference names; "" when `reference` is none.
std::string run_copy_key(std::string_view reference);

enum class run_copy_made { made, too_large, unreadable, not_made };

// Makes the run copy of `key` from the regular file `from`, read from its start (by position,
// so that whoever else holds the descriptor keeps its offset): at most `limit` bytes, else
// nothing is kept (too_large). A copy of the key that exists already is never replaced
// (not_made): it is another job's, and keys are chosen past the run copies there are. The folder is made when it is missing, its maker's alone.
run_copy_made make_run_copy(std::string_view key, int from, uint64_t limit);
// Opens the run copy of `key` for reading: a descriptor, or -1.
int open_run_copy(std::string_view key);
// Removes the run copy of `key`, when there is one.
void remove_run_copy(std::string_view key);

}  // namespace qr
