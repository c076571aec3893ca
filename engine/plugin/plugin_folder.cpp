/*
 * Maps listed plug-in names to host files and checks type, ownership and mode bits before a load.
 * The folder is checked first, and the first rule broken supplies the reason.
 */
#include "engine/plugin/plugin_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/special_folders.h"

namespace qr::engine {
namespace {

bool owned_and_closed(const std::string& path, bool folder, std::string& reason) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    // plugins_init compares this exact word to skip a library without a warning, so the two must
    // change together.
    reason = "missing";
    return false;
  }
  if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
    reason = path + (folder ? " is not a folder" : " is not a plain file");
    return false;
  }
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
    reason = path + " belongs to another user";
    return false;
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    reason = path + " is writable by others";
    return false;
  }
  return true;
}

}  // namespace

std::string plugin_folder_host() { return fs::program_folder_host() + "/plugins"; }

std::string plugin_file_host(const std::string& folder, const std::string& listed_name) {
  const size_t dot = listed_name.rfind('.');
  // A name without a dot is kept whole, because substr then runs to the end.
  return folder + "/" + listed_name.substr(0, dot) + ".so";
}

bool plugin_file_trusted(const std::string& folder, const std::string& file, std::string& reason) {
  return owned_and_closed(folder, true, reason) && owned_and_closed(file, false, reason);
}

}  // namespace qr::engine
