#pragma once
// Printing to a file. The print dialog offers the user's home for the file: its own default,
// the working folder, is the program folder, which a member cannot write. When printing fails
// the toolkit's own message names neither the file nor the cause; the desktop says both.

#include <string>

namespace qr::desktop {

// The file "Print to File" offers: "output.pdf" in the user's home ("" with no home folder,
// leaving the toolkit's own choice).
std::string print_default_file();

// What the user is told when printing `view` to `file` failed: the file and why it cannot be
// written when that is the cause, else that the view could not be printed.
std::string print_failure_text(const std::string& view, const std::string& file);

}  // namespace qr::desktop
