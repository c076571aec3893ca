#pragma once
// The listing run: reads a legacy set on the worker and prints one line per file through the
// debug printer, with the length of each data chunk and the first bytes of the file. File
// data is read and dropped; nothing is written to the file system.

#include <string>

namespace qr::legacyset {

// Returns 0 after a run, -1 when the reader does not start.
int duv_restore(const std::string& set_path);
// The stand-alone form; a non-zero stop_early prints the run id and stops.
int main_duv_listing(const std::string& set_path, int stop_early);

}  // namespace qr::legacyset
