#include "desktop/app/chooser_folder.h"

#include <filesystem>
#include <system_error>

#include "platform/fs/home_folder.h"

namespace qr::desktop {

std::string chooser_folder(const std::string& fallback) {
  const std::filesystem::path home = fs::home_folder();
  std::error_code ec;
  return !home.empty() && std::filesystem::is_directory(home, ec) ? home.string() : fallback;
}

}  // namespace qr::desktop
