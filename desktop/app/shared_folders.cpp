/*
 * Builds the paths of the shared folders and checks that one can be used before something is saved
 * there. The public calls differ in how they get the path and the installed state, and all end in
 * prepare_at. Its result is empty on success and otherwise a message for the user.
 */
#include "desktop/app/shared_folders.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "platform/security/installed_system.h"

namespace qr::desktop {
namespace {

const char* relative_path(shared_folder folder) {
  switch (folder) {
    case shared_folder::scripts: return "scripts";
    case shared_folder::backup_scripts: return "scripts/backup";
    case shared_folder::restore_scripts: return "scripts/restore";
    case shared_folder::data: return "data";
  }
  return "";
}

}  // namespace

std::string shared_folder_path(const std::string& program_folder, shared_folder folder) {
  // Working on a copy, this turns "/opt/q//" with the data folder into "/opt/q/data".
  std::string base = program_folder;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/" + relative_path(folder);
}

namespace {

std::string prepare_at(std::string path, bool installed) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st {};
  // lstat looks at the name itself, so a link is refused even when it leads to a folder. The
  // slashes had to go first, since "name/" would make it follow the link.
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return "The shared folder " + path +
           " is not a folder (a file or a link has its name): nothing can be saved in it. "
           "Ask your administrator to remove it and to restart the Quorkeeper service, which "
           "makes the folder again.";
  }
  if (installed)
    return "The shared folder " + path +
           " is missing. The Quorkeeper service makes it when it starts: ask your "
           "administrator to start (or restart) the service, then try again.";
  std::error_code ignored;
  // The error is not read because the stat below decides: a folder that another process made in
  // the meantime is as good as one made here.
  std::filesystem::create_directories(path, ignored);
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  return "The folder " + path + " cannot be made: nothing can be saved in it.";
}

}  // namespace

std::string prepare_shared_folder(const std::string& program_folder, shared_folder folder,
                                  bool installed) {
  return prepare_at(shared_folder_path(program_folder, folder), installed);
}

std::string prepare_shared_folder(const std::string& program_folder, shared_folder folder) {
  return prepare_shared_folder(program_folder, folder, sec::installed_system(program_folder));
}

std::string prepare_shared_folder_at(const std::string& path) {
  return prepare_at(path, sec::installed_system());
}

}  // namespace qr::desktop
