#pragma once
// The home folder of the user running this process: $HOME when it is an absolute path, else
// the user database's entry for the process's user. Empty when neither names one.

#include <filesystem>

namespace qr::fs {

std::filesystem::path home_folder();

}  // namespace qr::fs
