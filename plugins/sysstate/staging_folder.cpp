#include "plugins/sysstate/staging_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "plugins/sysstate/sysstate_texts.h"

namespace qr::sysstate {

std::string staging_folder() {
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  return (here / staging_name).string();
}

void create_staging_folder() {
  const std::string folder = staging_folder();
  // mkdir leaves the setgid bit to the umask's mercy on some systems: set the mode after.
  if (::mkdir(folder.c_str(), 0770) == 0) ::chmod(folder.c_str(), 02770);
}

void empty_staging_folder() {
  const std::string folder = staging_folder();
  for (const std::string& name : staged_names()) {
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
  }
}

std::vector<std::string> staged_names() {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(staging_folder(), ec), end; !ec && it != end;
       it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qr::sysstate
