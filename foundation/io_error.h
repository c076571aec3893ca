#pragma once
// The process-wide text of the last failure of a byte channel (a flow or its tube), for
// diagnostics. Any thread may set or read it; the last writer wins.

#include <string>

namespace qr {

void set_io_error_text(const std::string& text);
std::string io_error_text();

}  // namespace qr
