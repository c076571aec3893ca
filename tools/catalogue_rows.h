#pragma once
// The catalogue's rows of the jobs a run made, as the desktop program lists them.

#include <string>
#include <vector>

namespace qr::tools {

// Prints the JobsTable rows of the given job keys from the catalogue in `data_folder` (a path
// in drive terms); false when the catalogue cannot be opened.
bool print_catalogue_rows(const std::string& data_folder, const std::vector<std::string>& keys);

}  // namespace qr::tools
