/*
 * Finds the documents folder by trying the environment first, then the user-dirs.dirs text, and
 * checks the result on disk before using it. Failures along the way yield empty strings, which
 * lead to the home folder and, without one, to an empty result. Only the last step turns the host
 * path into a Windows path.
 */
#include "desktop/backup/personal_folder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"

namespace qr::desktop {
namespace {

bool is_folder(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a folder counts as a folder.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A file that cannot be opened reads as empty text, the same as one without the wanted line.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // The carriage return goes too, or a line ending in CRLF would fail the closing quote test.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

std::string documents_dir_from_user_dirs(std::string_view text, std::string_view home) {
  std::string found;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = trimmed(text.substr(start, end - start));
    start = end + 1;
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    // The size test keeps a lone quote from serving as both the opening and the closing one.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    // With home "/home/u", "$HOME/Docs" becomes "/home/u/Docs".
    if (value.compare(0, 5, "$HOME") == 0)
      value = std::string(home) + value.substr(5);
    else if (value.empty() || value.front() != '/')
      continue;     // the format allows only $HOME-relative or absolute paths
    found = value;  // the last line wins, as in a shell
  }
  return found;
}

std::string personal_folder_host(const env_lookup& env) {
  const char* home_value = env("HOME");
  const std::string home = home_value != nullptr ? home_value : "";
  std::string documents;
  // A relative value is ignored as if the variable were unset, and the file is consulted instead.
  if (const char* value = env("XDG_DOCUMENTS_DIR"); value != nullptr && value[0] == '/') {
    documents = value;
  } else if (!home.empty()) {
    const char* config = env("XDG_CONFIG_HOME");
    const std::string folder =
        config != nullptr && config[0] == '/' ? std::string(config) : home + "/.config";
    documents = documents_dir_from_user_dirs(read_text(folder + "/user-dirs.dirs"), home);
  }
  while (documents.size() > 1 && documents.back() == '/') documents.pop_back();
  // An empty `documents` is no folder either, so a missing setting and a missing folder both end
  // at home.
  return is_folder(documents) ? documents : home;
}

std::string personal_folder_host() { return personal_folder_host(::getenv); }

std::string personal_folder_path() {
  const std::string host = personal_folder_host();
  std::u16string windows;
  if (host.empty() || fs::to_windows_path(host, windows) != fs::ok) return {};
  return fs::to_utf8(windows);
}

}  // namespace qr::desktop
