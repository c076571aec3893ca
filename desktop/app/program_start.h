#pragma once
// Starting another program of the system once: unless the named semaphore by which a running
// copy makes itself known exists, the program is started detached, by absolute path with an
// argument vector (platform/process/program_start.h), never through a shell or PATH.
//
// The names are the per-user names of platform/sync/user_object_name.h, so each user's desktop
// looks for, and starts, that user's own copy. Nothing waits here for the started program:
// a caller that needs it ready waits for the event it creates, on a timer.

#include <string>
#include <string_view>
#include <vector>

namespace qr::desktop {

enum class start_result { already_running, started, failed };

// `started_pid`, when given, receives the started program's pid (0 when none was started).
start_result StartProcessUnlessRunning(std::string_view semaphore_name, const std::string& program,
                                       const std::vector<std::string>& args,
                                       int* started_pid = nullptr);

// Whether the process `pid` has ended (it is gone, or a zombie nobody has reaped yet).
bool process_ended(int pid);

// A program of the system beside the running one: the folder of its own executable and
// `name`.
std::string sibling_program(std::string_view name);

}  // namespace qr::desktop
