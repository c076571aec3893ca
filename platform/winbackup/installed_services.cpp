/*
 * Answers from the file system at each call, without a cache.
 */
#include "platform/winbackup/installed_services.h"

#include <sys/stat.h>

#include <string>

#include "platform/winbackup/provider_root.h"

namespace qr::winbackup {

bool service_installed(std::string_view name) {
  // The name has to be a single path component; an empty one would find the provider folder
  // itself.
  if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
    return false;
  if (injected_fault("OpenService") != 0) return false;
  struct stat st {};
  const std::string path = provider_folder(services_provider) + "/" + std::string(name);
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace qr::winbackup
