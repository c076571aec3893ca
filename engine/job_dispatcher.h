#pragma once
// Runs the admitted job on the job thread: resets and reads the job parameters from the job
// script, runs the job's operation and ends the job (outcome, flags, completion events).
//
// The backup, verify, restore and import operations are not part of the engine yet: a job
// that asks for one ends with an error in its log and the outcome "Completed with errors",
// never as a success.

namespace qr::engine {

void run_dispatcher();

}  // namespace qr::engine
