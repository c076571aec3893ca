#pragma once
// The monitor's command-line switches. A switch starts with '-' or '/' and runs to the end of
// the line, compared without regard to case: "RegServer" and "UnregServer" register or remove
// the program, "Quiet" (the desktop program's start) is an ordinary start. A '-' or '/' whose
// rest of the line matches nothing is passed over for the next one, so only the last thing on
// the line can be a switch.

#include <string>
#include <string_view>

namespace qr::monitor {

enum class start_switch { run, reg_server, unreg_server };

start_switch scan_switches(std::string_view command_line);
// The program's arguments joined by blanks, as one command line.
std::string command_line_of(int argc, char** argv);

}  // namespace qr::monitor
