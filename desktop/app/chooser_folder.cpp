/*
 * Picks the folder a file chooser opens in by asking the file system at each call and taking the
 * next choice when one is not there.
 */
#include "desktop/app/chooser_folder.h"

#include <filesystem>
#include <system_error>

#include "platform/fs/home_folder.h"

namespace qr::desktop {

std::string chooser_folder(const std::string& fallback) {
  const std::filesystem::path home = fs::home_folder();
  std::error_code ec;
  // With an error code given, is_directory answers false on failure and does not throw.
  return !home.empty() && std::filesystem::is_directory(home, ec) ? home.string() : fallback;
}

std::string job_chooser_folder(const std::string& program_folder, shared_folder folder) {
  const std::string jobs = shared_folder_path(program_folder, folder);
  std::error_code ec;
  return std::filesystem::is_directory(jobs, ec) ? jobs : chooser_folder("/");
}

}  // namespace qr::desktop
