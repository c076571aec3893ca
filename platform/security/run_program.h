#pragma once
// Starting a program with an argument vector, never through a shell, and waiting for it to
// end. A program started for a caller takes the caller's identity whole (user, group and
// supplementary groups, saved ids included), so it can never return to the service's rights.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/security/identity.h"

namespace qr::sec {

// Runs argv[0] (a path, or a name looked up in PATH) with the arguments that follow, as `who`
// when it is given, and waits for it. Returns its exit status (0-255; 128 + the signal that
// ended it), or -1 when it could not be started (empty vector, program not found, identity
// refused). The child inherits standard input, output and error and no other descriptor.
int run_program(const std::vector<std::string>& argv, const identity* who = nullptr);

// What a program writes, piece by piece as it comes (not cut at lines).
using output_sink = std::function<void(std::string_view)>;

// As above, with the program's standard output and error handed to `output` on the calling
// thread instead of inherited, and its standard input empty. The program runs with the home
// and name of `who` in its environment. Returns once the program has ended and the pipe is
// read: what a process the program left behind still writes to it is not waited for.
int run_program(const std::vector<std::string>& argv, const identity* who,
                const output_sink& output);

// Whether the caller wants the program ended now (its job was stopped).
using stop_check = std::function<bool()>;

// As above, with the program and whatever it started in its process group ended (SIGKILL) as
// soon as `stop` says so, and at the program's own end: nothing it left behind outlives it to
// hold the pipe, the job or the service's resources. Returns 128 + 9 for a program ended so.
int run_program(const std::vector<std::string>& argv, const identity* who,
                const output_sink& output, const stop_check& stop);

}  // namespace qr::sec
