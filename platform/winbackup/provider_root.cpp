/*
 * Finds the root, the provider folders and the faults anew at each call, so a changed variable or
 * faults file counts from the next call on.
 */
#include "platform/winbackup/provider_root.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/fs/special_folders.h"

namespace qr::winbackup {

std::string provider_root() {
  const char* root = std::getenv(root_variable);
  // A variable set to nothing counts as unset.
  if (root != nullptr && *root != '\0') return root;
  return fs::program_folder_host() + "/winbackup";
}

std::string provider_folder(std::string_view provider) {
  return provider_root() + "/" + std::string(provider);
}

bool provider_present(std::string_view provider) {
  struct stat st {};
  return ::stat(provider_folder(provider).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool copy_state_file(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  // Set after the copy, so a new and a replaced target both end up owner-only.
  if (!ec) ::chmod(to.c_str(), 0600);
  return !ec;
}

int injected_fault(std::string_view call) {
  std::ifstream in(provider_root() + "/" + faults_file_name);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    // The whole text before '=' must match, case included; the first such line decides.
    if (eq == std::string::npos || std::string_view(line).substr(0, eq) != call) continue;
    int code = 0;
    const char* first = line.data() + eq + 1;
    // Reads decimal only: "BackupREGDB=-7" gives -7, while a value that is no number leaves 0, no
    // fault.
    std::from_chars(first, line.data() + line.size(), code);
    return code;
  }
  return 0;
}

}  // namespace qr::winbackup
