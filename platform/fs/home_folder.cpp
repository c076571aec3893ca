#include "platform/fs/home_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace qr::fs {

std::filesystem::path home_folder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
    return pw->pw_dir;
  return {};
}

}  // namespace qr::fs
