/*
 * Works out each folder afresh on every call as a host path, then maps it through the drives when
 * the Windows form is asked for. Nothing is cached here, so a changed setting or QR_HOME counts
 * from the next call. The defaults build on one another: moving the program folder moves the
 * Windows folder, and that moves the system folder, unless a setting overrides one.
 */
#include "platform/fs/special_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "platform/registry/reg_key.h"

namespace qr::fs {
namespace {

// Stopping at one character keeps the root: "/srv/" becomes "/srv", "//" becomes "/", and an empty
// path stays empty.
std::string without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A host folder from the platform settings, or `fallback`.
std::string setting_or(const char16_t* name, const std::string& fallback) {
  reg::key k;
  std::u16string text;
  // A text that does not start with a slash counts as not set; the empty test must come before
  // front().
  if (reg::key::open(reg::hive::local_machine, platform_settings_key, k) == reg::ok &&
      k.query_text(name, text) == reg::ok && !text.empty() && text.front() == u'/')
    return without_trailing_slash(to_utf8(text));
  return fallback;
}

result as_windows(const std::string& host, std::u16string& windows_path) {
  return to_windows_path(host, windows_path);
}

}  // namespace

std::string program_file_host() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink adds no NUL and returns the length, or -1 on failure, which leaves an empty path.
  path.resize(n > 0 ? size_t(n) : 0);
  return path;
}

std::string program_folder_from(const char* qr_home, const std::string& installed_folder,
                                 const std::string& program_file) {
  if (qr_home && *qr_home == '/') return without_trailing_slash(qr_home);
  struct stat st{};
  if (::stat(installed_folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return without_trailing_slash(installed_folder);
  const size_t slash = program_file.rfind('/');
  // "/opt/app/run" gives "/opt/app"; "/run" and an empty path both give "/".
  return slash == std::string::npos || slash == 0 ? "/" : program_file.substr(0, slash);
}

std::string program_folder_host() {
  return program_folder_from(std::getenv("QR_HOME"), installed_program_folder,
                             program_file_host());
}

std::string windows_folder_host() {
  return setting_or(u"WindowsFolder", without_trailing_slash(program_folder_host() + "/windows"));
}

std::string system_folder_host() {
  return setting_or(u"SystemFolder", windows_folder_host() + "/system32");
}

result program_file(std::u16string& windows_path) {
  return as_windows(program_file_host(), windows_path);
}
result program_folder(std::u16string& windows_path) {
  return as_windows(program_folder_host(), windows_path);
}
result windows_folder(std::u16string& windows_path) {
  return as_windows(windows_folder_host(), windows_path);
}
result system_folder(std::u16string& windows_path) {
  return as_windows(system_folder_host(), windows_path);
}

}  // namespace qr::fs
